// Writes the ISHNE fixtures of the reader's tests:
//   ishnefixtures <folder>                  every fixture into the folder
//   ishnefixtures --excerpt <real> <folder> the first seconds of a real file into the folder
#include "Lib-PluginSystem/InputPlugins/Beltrane/tests/IshneFileWriter.h"
#include "Lib-PluginSystem/InputPlugins/Beltrane/tests/IshneFixtures.h"

#include <cstring>
#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    using namespace ZEVO::Beltrane::Testing;
    try {
        if (argc == 4 && std::strcmp(argv[1], "--excerpt") == 0) {
            WriteFile(std::string(argv[3]) + "/" + RealExcerptName,
                      CutIshneExcerpt(ReadFile(argv[2]), RealExcerptSeconds));
            return 0;
        }
        if (argc != 2) {
            std::cerr << "usage: ishnefixtures <folder> | --excerpt <real file> <folder>\n";
            return 2;
        }
        for (const IshneFixture& fixture : IshneFixtures())
            WriteFile(std::string(argv[1]) + "/" + fixture.name, fixture.bytes);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
}
