#include "Lib-PluginSystem/CScoreManager.h"

#include "Lib-PluginSystem/tests/ErrorOf.h"
#include "core/CPropertyMap.h"
#include "core/TempFiles.h"
#include "ecgmodel/CECG.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>

using ZEVO::PluginSystem::CScoreManager;
using ZEVO::Score::CScoreDescriptor;
using ZEVO::Score::CScoreReport;

namespace {

// A score with a fixed answer that counts its evaluations.
class CFixedScore final : public ZEVO::Score::CScore
{
public:
    CFixedScore(const std::string& name, float value, std::uint32_t status = 0, const std::string& message = "")
        : m_Value(value)
        , m_Status(status)
        , m_Message(message)
    {
        // The lambda captures this, so the score must stay alive as long as something may still
        // evaluate through its descriptor.
        m_Descriptor.evaluate = [this](const ZEVO::CECG& ecg) { return Evaluate(ecg); };
        m_Descriptor.name = name;
        m_Descriptor.category = "Test";
        // Name "A" gives the full name "Test A", which is the key the tests use for composing and
        // evaluating.
        m_Descriptor.fullName = "Test " + name;
        m_Descriptor.text = "text of " + name;
    }

    // Ignores the recording and leaves scoreName and text of the report unset.
    CScoreReport Evaluate(const ZEVO::CECG&) override
    {
        ++Evaluations;
        CScoreReport report;
        report.status = m_Status;
        report.value = m_Value;
        report.message = m_Message;
        return report;
    }

    int Evaluations = 0;

private:
    float m_Value;
    std::uint32_t m_Status;
    std::string m_Message;
};

// Gives each test a fresh manager with A and B registered, and a temporary folder for its
// archives. The scores are declared before the manager and so are destroyed after it, which keeps
// the objects behind the registered descriptors alive for the manager's whole life.
class ScoreManagerTest : public ::testing::Test
{
protected:
    ScoreManagerTest()
    {
        Register(m_Manager);
    }

    // A separate void function because the ASSERT macros return on failure, which a constructor
    // cannot do with them. Tests also call it to prepare further managers before a load.
    void Register(CScoreManager& manager)
    {
        ASSERT_TRUE(manager.RegisterScore(m_A.GetDescriptor()));
        ASSERT_TRUE(manager.RegisterScore(m_B.GetDescriptor()));
    }

    // Reads in binary mode so that line endings arrive exactly as they were written. A file that
    // cannot be opened gives an empty string.
    std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    ZEVO::CECG m_ECG;
    CFixedScore m_A{"A", 2.0f};
    CFixedScore m_B{"B", 3.0f};
    CScoreManager m_Manager;
    ZEVO::Core::CTempFolder m_Folder{"scoretest"};
};

TEST_F(ScoreManagerTest, ComposedScoreAppliesEachOperatorToWeightedValues)
{
    struct Case
    {
        int op;
        float expected;
    };
    // A = 2 weighted 1.5, B = 3 weighted 2: the operator sees 3 and 6.
    const Case cases[] = {{0, 9.0f}, {1, -3.0f}, {2, 18.0f}, {3, 0.5f}};
    // Operators 0 to 3 add, subtract, multiply and divide, in that order: 3 + 6 = 9, 3 - 6 = -3, 3
    // * 6 = 18 and 3 / 6 = 0.5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        const std::string name = "Op" + std::to_string(c.op);
        m_Manager.ComposeScore(name, c.op, 1.5f, "Test A", 2.0f, "Test B");
        const CScoreReport report = m_Manager.EvaluateScore("Composed " + name, m_ECG, nullptr);
        EXPECT_EQ(0u, report.status);
        EXPECT_FLOAT_EQ(c.expected, report.value);
        EXPECT_EQ("Composed " + name, report.scoreName);
        EXPECT_EQ("", report.text);
    }
}

// The weighted values are 1.5 * 2 = 3 and 2 * 0 = 0. The quotient 3 / 0 is reported as positive
// infinity with status 0, not as a failure.
TEST_F(ScoreManagerTest, DivisionByZeroGivesInfinity)
{
    CFixedScore zero("Zero", 0.0f);
    ASSERT_TRUE(m_Manager.RegisterScore(zero.GetDescriptor()));
    m_Manager.ComposeScore("Ratio", 3, 1.5f, "Test A", 2.0f, "Test Zero");
    const CScoreReport report = m_Manager.EvaluateScore("Composed Ratio", m_ECG, nullptr);
    EXPECT_EQ(0u, report.status);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), report.value);
}

TEST_F(ScoreManagerTest, FailingComponentGivesItsStatusAndMessage)
{
    CFixedScore failing("Failing", 1.0f, 4, "no leads");
    ASSERT_TRUE(m_Manager.RegisterScore(failing.GetDescriptor()));
    m_Manager.ComposeScore("FirstFails", 0, 1.0f, "Test Failing", 1.0f, "Test B");
    m_Manager.ComposeScore("SecondFails", 0, 1.0f, "Test A", 1.0f, "Test Failing");

    const CScoreReport first = m_Manager.EvaluateScore("Composed FirstFails", m_ECG, nullptr);
    EXPECT_EQ(4u, first.status);
    EXPECT_EQ("Score Test Failing failed: no leads", first.message);
    EXPECT_EQ(1, m_B.Evaluations) << "the second component is evaluated all the same";

    // Here A succeeds and the second part fails. The composed report still takes the status of the
    // failing part, and its message names that part.
    const CScoreReport second = m_Manager.EvaluateScore("Composed SecondFails", m_ECG, nullptr);
    EXPECT_EQ(4u, second.status);
    EXPECT_EQ("Score Test Failing failed: no leads", second.message);
}

TEST_F(ScoreManagerTest, ComposeRefusesTakenNamesMissingPartsAndUnknownOperators)
{
    m_Manager.ComposeScore("Sum", 0, 1.0f, "Test A", 1.0f, "Test B");
    // The name alone decides: a different operator does not make "Sum" available again.
    EXPECT_EQ("Name for composed score already registered",
              ErrorOf([&] { m_Manager.ComposeScore("Sum", 1, 1.0f, "Test A", 1.0f, "Test B"); }));
    EXPECT_EQ("First composition element does not exist",
              ErrorOf([&] { m_Manager.ComposeScore("X", 0, 1.0f, "Test C", 1.0f, "Test B"); }));
    EXPECT_EQ("Second composition element does not exist",
              ErrorOf([&] { m_Manager.ComposeScore("X", 0, 1.0f, "Test A", 1.0f, "Test C"); }));
    for (int op : {4, -1})
        EXPECT_THROW(m_Manager.ComposeScore("X", op, 1.0f, "Test A", 1.0f, "Test B"), std::invalid_argument);
    EXPECT_EQ("No such operator", ErrorOf([&] { CScoreManager::CreateCompositionOperator(4); }));

    // The refused attempts left nothing behind: only "Sum" is listed, and evaluating an unknown
    // name throws an error whose text is that name.
    EXPECT_EQ(1u, m_Manager.GetCompositions().size());
    EXPECT_EQ("Test X", ErrorOf([&] { m_Manager.EvaluateScore("Test X", m_ECG, nullptr); }));
    EXPECT_EQ("Composed X", ErrorOf([&] { m_Manager.EvaluateScore("Composed X", m_ECG, nullptr); }));
}

TEST_F(ScoreManagerTest, RegistrationTakesEachFullNameOnceAndTellsListeners)
{
    std::vector<std::string> told;
    // The empty listener stands first, so the second is told only if the manager passes over the
    // empty one.
    m_Manager.RegistrationListeners.push_back(nullptr);
    m_Manager.RegistrationListeners.push_back([&](const CScoreDescriptor& d) { told.push_back(d.fullName); });
    CFixedScore other("A", 7.0f);
    // This score's full name is "Test A" too, so it is refused and no listener hears of it. The
    // value 2 at the end, not 7, shows that the first registration stayed in place.
    EXPECT_FALSE(m_Manager.RegisterScore(other.GetDescriptor()));
    m_Manager.ComposeScore("Sum", 0, 1.0f, "Test A", 1.0f, "Test B");
    EXPECT_EQ(std::vector<std::string>{"Composed Sum"}, told);
    EXPECT_FLOAT_EQ(2.0f, m_Manager.EvaluateScore("Test A", m_ECG, nullptr).value);
}

TEST_F(ScoreManagerTest, EvaluationSeesParametersOnlyWhileItRuns)
{
    std::size_t seen = 0;
    CScoreDescriptor probe;
    probe.fullName = "Test Probe";
    probe.text = "probe text";
    // The probe looks at the manager's parameters from inside its own evaluation, the only time
    // they should be visible. It sets neither name nor text, so those in the final report come
    // from the descriptor.
    probe.evaluate = [&](const ZEVO::CECG&) {
        seen = m_Manager.GetCurrentParameters().size();
        CScoreReport report;
        report.status = 0;
        return report;
    };
    ASSERT_TRUE(m_Manager.RegisterScore(probe));
    ZEVO::Core::CPropertyMap parameters;
    parameters.SetProperty("Lead", std::string("II"));
    parameters.SetProperty("Beats", 3);

    const CScoreReport report = m_Manager.EvaluateScore("Test Probe", m_ECG, &parameters);

    EXPECT_EQ(2u, seen);
    EXPECT_TRUE(m_Manager.GetCurrentParameters().empty());
    EXPECT_EQ("probe text", report.text);
    EXPECT_EQ("Test Probe", report.scoreName);
}

TEST_F(ScoreManagerTest, ComposedScoresSurviveASaveAndLoad)
{
    m_Manager.ComposeScore("Sum", 0, 1.5f, "Test A", 2.0f, "Test B");
    // "Twice" builds on "Composed Sum", so a load has to restore "Sum" before it. The value is
    // 0.25 * (1.5 * 2 + 2 * 3) = 2.25 times 1 * 3, which gives 6.75.
    m_Manager.ComposeScore("Twice", 2, 0.25f, "Composed Sum", 1.0f, "Test B");
    const std::string file = m_Folder.File("ComposedScores.txt");
    m_Manager.SaveComposedScores(file);
    // A Boost text archive starts with its signature, preceded by the signature's length of 22
    // characters.
    EXPECT_THAT(ReadFile(file), ::testing::StartsWith("22 serialization::archive "));
    EXPECT_EQ(std::string::npos, ReadFile(file).find('\r'));

    CScoreManager restored;
    Register(restored);
    restored.LoadComposedScores(file);

    ASSERT_EQ(2u, restored.GetCompositions().size());
    const auto& twice = restored.GetCompositions()[1];
    EXPECT_EQ(2, twice.op);
    EXPECT_EQ("Twice", twice.name);
    EXPECT_FLOAT_EQ(0.25f, twice.Weight1);
    EXPECT_EQ("Composed Sum", twice.first);
    EXPECT_FLOAT_EQ(1.0f, twice.Weight2);
    EXPECT_EQ("Test B", twice.second);
    EXPECT_FLOAT_EQ(6.75f, restored.EvaluateScore("Composed Twice", m_ECG, nullptr).value);
}

TEST_F(ScoreManagerTest, LoadDropsCompositionsWhosePartsAreMissing)
{
    CFixedScore gone("Gone", 1.0f);
    CScoreManager writer;
    Register(writer);
    ASSERT_TRUE(writer.RegisterScore(gone.GetDescriptor()));
    writer.ComposeScore("Lost", 0, 1.0f, "Test Gone", 1.0f, "Test B");
    writer.ComposeScore("Kept", 1, 1.0f, "Test A", 1.0f, "Test B");
    const std::string file = m_Folder.File("ComposedScores.txt");
    writer.SaveComposedScores(file);

    // The fixture's manager knows A and B but not "Test Gone". "Lost" is left out without an
    // error, and "Kept" after it still loads.
    m_Manager.LoadComposedScores(file);

    ASSERT_EQ(1u, m_Manager.GetCompositions().size());
    EXPECT_EQ("Kept", m_Manager.GetCompositions()[0].name);
}

TEST_F(ScoreManagerTest, EmptyCompositionListRoundTrips)
{
    const std::string file = m_Folder.File("ComposedScores.txt");
    m_Manager.SaveComposedScores(file);
    // No scores are registered here, as an empty list has no parts to look up.
    CScoreManager restored;
    restored.LoadComposedScores(file);
    EXPECT_TRUE(restored.GetCompositions().empty());
}

TEST_F(ScoreManagerTest, BadCompositionFilesGiveTheirErrors)
{
    EXPECT_EQ("Cannot open input file",
              ErrorOf([&] { m_Manager.LoadComposedScores(m_Folder.File("missing.txt")); }));

    m_Manager.ComposeScore("Sum", 0, 1.5f, "Test A", 2.0f, "Test B");
    const std::string good = m_Folder.File("good.txt");
    m_Manager.SaveComposedScores(good);
    const std::string text = ReadFile(good);

    // Every cut through the archive fails cleanly (the last byte is the closing line feed).
    const std::string cut = m_Folder.File("cut.txt");
    // Stops before the cut that would remove only the closing line feed, since that would leave
    // the archive's content whole. The addition on the left also avoids an unsigned wrap if the
    // text were empty.
    for (std::size_t length = 0; length + 1 < text.size(); ++length) {
        SCOPED_TRACE(length);
        // The temporary stream closes at the end of the statement, so the cut text is on disk
        // before the load reads it.
        std::ofstream(cut, std::ios::binary | std::ios::trunc) << text.substr(0, length);
        // A new manager for each cut, so that the empty list checked below can only be the result
        // of this load.
        CScoreManager manager;
        Register(manager);
        EXPECT_THAT(ErrorOf([&] { manager.LoadComposedScores(cut); }),
                    ::testing::StartsWith("Error in deserialization: "));
        EXPECT_TRUE(manager.GetCompositions().empty());
    }
}

TEST_F(ScoreManagerTest, ForgedLengthsFailWithoutAllocating)
{
    m_Manager.ComposeScore("Sum", 0, 1.5f, "Test A", 2.0f, "Test B");
    const std::string good = m_Folder.File("good.txt");
    m_Manager.SaveComposedScores(good);
    const std::string text = ReadFile(good);

    // Each entry replaces two characters, a space and a digit, in a copy of the intact text. If
    // the archive's layout changed and the pattern was not found, replace would throw
    // std::out_of_range and the test would fail instead of passing on unaltered text.
    const std::string forged[] = {
        // the composition count
        std::string(text).replace(text.find(" 1 0 0 0 0 3 Sum"), 2, " 4000000000000"),
        // the length of the name
        std::string(text).replace(text.find(" 3 Sum"), 2, " 9000000000000000000"),
    };
    for (const std::string& content : forged) {
        std::ofstream(good, std::ios::binary | std::ios::trunc) << content;
        EXPECT_THAT(ErrorOf([&] { m_Manager.LoadComposedScores(good); }),
                    ::testing::StartsWith("Error in deserialization: "));
    }
}

} // namespace
