// Writes the good fixtures of the maker's XML reader's tests: xorlanfixtures <folder>
#include "Lib-PluginSystem/InputPlugins/Xorlan/tests/XorlanFixtures.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: xorlanfixtures <folder>\n";
        return 2;
    }
    for (const auto& [name, text] : ZEVO::Xorlan::Testing::XorlanFixtures()) {
        std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) {
            std::cerr << "cannot write " << name << '\n';
            return 1;
        }
    }
    return 0;
}
