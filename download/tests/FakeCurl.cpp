// Stands in for the transfer program in the download tests. What it does comes
// from its environment (inherited from the test):
//   FAKE_CURL_RECORD  file that receives the arguments, the proxy variables and
//                     the options file given with -K (with its mode)
//   FAKE_CURL_STDOUT  text written to standard output
//   FAKE_CURL_STDERR  text written to standard error
//   FAKE_CURL_FLOOD   bytes of filler written to standard error first
//   FAKE_CURL_EXIT    exit code (default 0)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "(unset)";
}

} // namespace

int main(int argc, char** argv)
{
    if (const char* record = std::getenv("FAKE_CURL_RECORD")) {
        std::ofstream out(record, std::ios::binary);
        std::string options;
        for (int i = 1; i < argc; ++i) {
            out << argv[i] << "\n";
            if (std::string(argv[i]) == "-K" && i + 1 < argc)
                options = argv[i + 1];
        }
        out << "--environment--\n";
        for (const char* name : {"FTP_PROXY", "http_proxy", "HTTPS_PROXY", "NO_PROXY"})
            out << name << "=" << Variable(name) << "\n";
        if (!options.empty()) {
            std::error_code error;
            const auto status = std::filesystem::status(options, error);
            const unsigned mode = error ? 0u : static_cast<unsigned>(status.permissions()) & 0777u;
            std::ifstream file(options, std::ios::binary);
            std::stringstream text;
            text << file.rdbuf();
            out << "--options " << std::oct << mode << "--\n" << text.str();
        }
    }
    if (const char* flood = std::getenv("FAKE_CURL_FLOOD")) {
        const std::string chunk(4096, '#');
        for (long written = 0; written < std::atol(flood); written += 4096)
            std::fwrite(chunk.data(), 1, chunk.size(), stderr);
    }
    if (const char* text = std::getenv("FAKE_CURL_STDOUT"))
        std::fputs(text, stdout);
    if (const char* text = std::getenv("FAKE_CURL_STDERR"))
        std::fputs(text, stderr);
    const char* code = std::getenv("FAKE_CURL_EXIT");
    return code ? std::atoi(code) : 0;
}
