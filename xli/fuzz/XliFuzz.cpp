// Feeds arbitrary bytes to the checked decoders with exactly sized heap buffers, so that any
// write or read past a buffer stops the run under AddressSanitizer.
#include "xli/Mirtel.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int leads = 1 + data[0] % 16;
    const size_t samplesPerLead = 1 + (static_cast<size_t>(data[1]) << 4 | data[2] >> 4);
    const size_t base64Capacity = data[3];
    const uint8_t* body = data + 4;
    const size_t length = size - 4;

    // The body as XLI bytes.
    std::vector<int16_t> samples(static_cast<size_t>(leads) * samplesPerLead);
    std::vector<int> status(static_cast<size_t>(leads));
    std::vector<uint8_t> stream(body, body + length);
    PhilipsUncompressXLIChecked(stream.data(), stream.size(), samples.data(), samples.size(), leads, samplesPerLead,
                                status.data());

    // The body as Base64 text into a buffer that may be too small, then what decodes as XLI.
    std::vector<char> text(body, body + length);
    std::vector<unsigned char> decoded(base64Capacity);
    const long long bytes = PhilipsDecode64Checked_char_8(text.data(), text.size(), decoded.data(), decoded.size());
    if (bytes > 0) {
        std::vector<uint8_t> exact(decoded.begin(), decoded.begin() + bytes);
        PhilipsUncompressXLIChecked(exact.data(), exact.size(), samples.data(), samples.size(), leads, samplesPerLead,
                                    nullptr);
    }
    return 0;
}
