// A stand-in for the outside interpretation program, built by the tests in several kinds
// (GLASGOW_DOUBLE_KIND): "good" writes statements and a report, "failing" writes them and ends with
// status 3, "silent" writes nothing, "noreport" only the statements, "nostatements" only the report,
// "hang" never ends, "echo" writes back its arguments, the input file and the modes of the input file
// and its folder.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

namespace {

constexpr std::string_view Kind = GLASGOW_DOUBLE_KIND;

std::string ArgumentAfter(int argc, char** argv, const std::string& flag)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] == flag)
            return argv[i + 1];
    return std::string();
}

std::string Mode(const std::string& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status))
        return "missing";
    char text[8];
    std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(status.permissions()) & 0777u);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (Kind == "hang")
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    if (argc < 2)
        return 2;
    const std::string input = argv[1];
    if (Kind == "silent")
        return 0;
    if (Kind == "echo") {
        std::ofstream statements(ArgumentAfter(argc, argv, "-interp"), std::ios::binary);
        std::ofstream report(ArgumentAfter(argc, argv, "-report"), std::ios::binary);
        statements << "[S]Echo\n";
        for (int i = 0; i < argc; ++i)
            report << argv[i] << "\n";
        const std::string folder = input.substr(0, input.rfind('/'));
        report << "input mode " << Mode(input) << "\nfolder mode " << Mode(folder) << "\n--\n";
        std::ifstream in(input, std::ios::binary);
        report << in.rdbuf();
        return 0;
    }
    if (Kind != "nostatements") {
        // As a Windows program writes them: lines ended by "\r\n".
        std::ofstream statements(ArgumentAfter(argc, argv, "-interp"), std::ios::binary);
        statements << "[R]Sinus rhythm\r\n"
                   << "\r\n"
                   << "[D]" << std::string(300, 'x') << "\r\n"
                   << "[S]Normal ECG\r\n";
    }
    if (Kind != "noreport") {
        std::ofstream report(ArgumentAfter(argc, argv, "-report"), std::ios::binary);
        report << "Report of the double\nsecond line\n";
    }
    return Kind == "good" ? 0 : 3;
}
