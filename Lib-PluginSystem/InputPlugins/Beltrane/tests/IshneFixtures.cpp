#include "Lib-PluginSystem/InputPlugins/Beltrane/tests/IshneFixtures.h"

#include "Lib-PluginSystem/InputPlugins/Beltrane/tests/IshneFileWriter.h"

namespace ZEVO::Beltrane::Testing {

namespace {

// A slow wave per slot, distinct in every slot so that a shifted slot shows.
short Wave(int slot, int frame)
{
    return static_cast<short>((slot + 1) * 100 + (frame * 7 + slot * 13) % 41 - 20);
}

// Limb leads I, II, III with II = I + III on every frame.
short Einthoven(int slot, int frame)
{
    const short i = static_cast<short>(frame % 37 * 3 - 50);
    const short iii = static_cast<short>(frame % 23 * 5 - 40);
    return slot == 0 ? i : slot == 1 ? static_cast<short>(i + iii) : iii;
}

std::string Good(const std::vector<std::int16_t>& leads, std::int16_t rate, int frames)
{
    return ToBytes(MakeIshneFile(leads, rate, frames, Wave));
}

// A file whose checksum matches its header, however damaged the header is.
std::string Broken(void (*damage)(IshneFile&))
{
    IshneFile file = MakeIshneFile({5, 6}, 200, 50, Wave);
    damage(file);
    return ToBytes(file);
}

} // namespace

std::vector<IshneFixture> IshneFixtures()
{
    std::vector<IshneFixture> fixtures;
    fixtures.push_back({"one_lead_200hz.ecg", Good({6}, 200, 40), true});
    fixtures.push_back({"two_leads_250hz.ecg", Good({5, 6}, 250, 30), true});
    fixtures.push_back({"three_leads_einthoven.ecg", ToBytes(MakeIshneFile({5, 6, 7}, 500, 60, Einthoven)), true});
    fixtures.push_back(
        {"twelve_leads_1000hz.ecg", Good({5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 1000, 20), true});

    IshneFile withBlock = MakeIshneFile({11, 12}, 128, 16, Wave);
    withBlock.varBlock = "Diary 08:10 chest pain; 09:00 walk.";
    withBlock.header.varBlockSize = static_cast<std::int32_t>(withBlock.varBlock.size());
    fixtures.push_back({"variable_block.ecg", ToBytes(withBlock), true});

    // Slot 2 unused, slot 4 of a kind the format does not define: neither shifts its neighbours.
    fixtures.push_back({"unused_lead_slots.ecg", Good({5, -9, 7, 42, 11}, 100, 12), true});

    IshneFile gaps = MakeIshneFile({5, 6}, 100, 12, Wave);
    for (int f : {0, 1, 2, 10, 11})
        gaps.ecg[2 * f] = -32768; // lead I not recorded at the start and the end
    fixtures.push_back({"missing_samples_at_ends.ecg", ToBytes(gaps), true});

    // 2 Hz keeps the 360 s limit small: 400 s in the file, 360 s read.
    fixtures.push_back({"longer_than_limit.ecg", Good({6}, 2, 800), true});

    const std::string good = Good({5, 6}, 200, 50);
    fixtures.push_back({"truncated_in_samples.ecg", good.substr(0, good.size() - 41), true});
    fixtures.push_back({"truncated_in_header.ecg", good.substr(0, 300), false});

    IshneFile badChecksum = MakeIshneFile({5, 6}, 200, 50, Wave);
    badChecksum.checksum = static_cast<std::uint16_t>(Crc16CcittFalse(ToBytes(badChecksum).substr(10, 512)) ^ 0x0100);
    fixtures.push_back({"bad_checksum.ecg", ToBytes(badChecksum), false});

    fixtures.push_back({"bad_lead_count_zero.ecg", Broken([](IshneFile& f) { f.header.leadCount = 0; }), false});
    fixtures.push_back({"bad_lead_count_13.ecg", Broken([](IshneFile& f) { f.header.leadCount = 13; }), false});
    fixtures.push_back({"bad_varblock_negative.ecg", Broken([](IshneFile& f) { f.header.varBlockSize = -4; }), false});
    // The variable block, and with it the ECG block, would begin beyond the end of the file.
    fixtures.push_back(
        {"bad_varblock_beyond_file.ecg", Broken([](IshneFile& f) { f.header.varBlockSize = 100000; }), false});
    fixtures.push_back({"bad_rate_zero.ecg", Broken([](IshneFile& f) { f.header.sampleRate = 0; }), false});
    fixtures.push_back({"bad_rate_negative.ecg", Broken([](IshneFile& f) { f.header.sampleRate = -200; }), false});
    fixtures.push_back({"bad_resolution_zero.ecg", Broken([](IshneFile& f) { f.header.resolution[1] = 0; }), false});
    fixtures.push_back(
        {"bad_resolution_too_fine.ecg", Broken([](IshneFile& f) { f.header.resolution[0] = 15; }), false});
    return fixtures;
}

} // namespace ZEVO::Beltrane::Testing
