#include <gtest/gtest.h>

#include "rows.hpp"
#include "store/json_decode.hpp"
#include "store/json_encode.hpp"

namespace store {
namespace {

const SessionState kPreset{true, "p0", "m0", "a0", "s0", 7};

struct StateCase {
  std::string name;
  std::string text;
  SessionState expected;
  bool wellFormed = true;
};

void PrintTo(const StateCase& row, std::ostream* os) {
  testing_support::printFields(os, "name", row.name);
}

class StateDecoding : public ::testing::TestWithParam<StateCase> {};

TEST_P(StateDecoding, AppliesMembersInOrder) {
  SessionState session = kPreset;
  EXPECT_EQ(decodeState(GetParam().text, session), GetParam().wellFormed);
  EXPECT_EQ(session, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StateDecoding,
    ::testing::Values(
        StateCase{
            "whole",
            R"({"is_running": false, "provider": "openrouter", "model": "m", "agent": "claude",
                      "started_at": "2025-01-02T03:04:05Z", "pid": 1234})",
            {false, "openrouter", "m", "claude", "2025-01-02T03:04:05Z", 1234}},
        StateCase{"capitals",
                  R"({"IS_RUNNING": false, "PID": 9, "Provider": "x"})",
                  {false, "x", "m0", "a0", "s0", 9}},
        StateCase{"exactBeforeFold",
                  R"({"PID": 1, "pid": 2, "Pid": 3})",
                  {true, "p0", "m0", "a0", "s0", 3}},
        StateCase{"unknownIgnored",
                  R"({"extra": {"pid": 5}, "model": "kept"})",
                  {true, "p0", "kept", "a0", "s0", 7}},
        StateCase{"laterDuplicateWins",
                  R"({"agent": "one", "agent": "two"})",
                  {true, "p0", "m0", "two", "s0", 7}},
        StateCase{"wrongTypedDuplicateKeepsEarlier",
                  R"({"agent": "one", "agent": 5})",
                  {true, "p0", "m0", "one", "s0", 7}},
        StateCase{"nullLeavesAlone", R"({"model": null, "is_running": null, "pid": null})",
                  kPreset},
        StateCase{"pidAsString",
                  R"({"pid": "1234", "provider": "still"})",
                  {true, "still", "m0", "a0", "s0", 7}},
        StateCase{"pidFraction", R"({"pid": 12.0})", kPreset},
        StateCase{"pidExponent", R"({"pid": 1e3})", kPreset},
        StateCase{"pidTooLarge", R"({"pid": 9223372036854775808})", kPreset},
        StateCase{"pidLargest",
                  R"({"pid": 9223372036854775807})",
                  {true, "p0", "m0", "a0", "s0", 9223372036854775807}},
        StateCase{"pidNegative", R"({"pid": -5})", {true, "p0", "m0", "a0", "s0", -5}},
        StateCase{"isRunningAsString", R"({"is_running": "false"})", kPreset},
        StateCase{"textAsNumber", R"({"provider": 1, "model": [], "agent": {}})", kPreset},
        StateCase{"truncated", R"({"is_running": false, "provider": "x")", kPreset, false},
        StateCase{"textAfterValue", R"({"provider": "x"} {})", kPreset, false},
        StateCase{"byteOrderMark", "\xEF\xBB\xBF{\"provider\": \"x\"}", kPreset, false},
        StateCase{"empty", "", kPreset, false},
        StateCase{
            "whiteSpaceAround", " \n{\"provider\": \"x\"}\n ", {true, "x", "m0", "a0", "s0", 7}},
        StateCase{"invalidUtf8InString",
                  "{\"agent\": \"a\xff"
                  "b\"}",
                  {true, "p0", "m0",
                   "a\xEF\xBF\xBD"
                   "b",
                   "s0", 7}},
        StateCase{
            "escapes", R"({"agent": "a\u0041\n\"\\"})", {true, "p0", "m0", "aA\n\"\\", "s0", 7}},
        StateCase{"topLevelArray", R"([{"pid": 1}])", kPreset},
        StateCase{"topLevelNull", "null", kPreset}, StateCase{"topLevelString", R"("x")", kPreset}),
    [](const auto& info) { return info.param.name; });

TEST(StateDecoding, DeepNestingIsHandledWithoutRecursion) {
  SessionState session = kPreset;
  std::string deep =
      "{\"x\": " + std::string(100000, '[') + std::string(100000, ']') + ", \"agent\": \"after\"}";
  EXPECT_TRUE(decodeState(deep, session));
  EXPECT_EQ(session.Agent, "after");
  EXPECT_FALSE(decodeState(std::string(100000, '['), session));
}

struct SecretsCase {
  std::string name;
  std::string text;
  std::map<std::string, std::string> expected;
};

void PrintTo(const SecretsCase& row, std::ostream* os) {
  testing_support::printFields(os, "name", row.name);
}

class SecretsDecoding : public ::testing::TestWithParam<SecretsCase> {};

TEST_P(SecretsDecoding, EveryMemberIsAnEntry) {
  std::map<std::string, std::string> secrets;
  decodeSecrets(GetParam().text, secrets);
  EXPECT_EQ(secrets, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SecretsDecoding,
    ::testing::Values(
        SecretsCase{"strings",
                    R"({"openai": "sk-1", "gemini": "AIza2"})",
                    {{"gemini", "AIza2"}, {"openai", "sk-1"}}},
        SecretsCase{"nonStringsBecomeEmpty",
                    R"({"openai": 5, "a": true, "b": null, "c": {"d": "e"}, "f": [1]})",
                    {{"a", ""}, {"b", ""}, {"c", ""}, {"f", ""}, {"openai", ""}}},
        SecretsCase{"laterDuplicateWins", R"({"openai": "one", "openai": 2})", {{"openai", ""}}},
        SecretsCase{"caseKept", R"({"OpenAI": "x"})", {{"OpenAI", "x"}}},
        SecretsCase{"topLevelNull", "null", {}}, SecretsCase{"topLevelArray", R"(["x"])", {}},
        SecretsCase{"malformed", R"({"openai": "sk-)", {}},
        SecretsCase{"bom", "\xEF\xBB\xBF{}", {}}),
    [](const auto& info) { return info.param.name; });

TEST(Encoding, StateLayout) {
  const SessionState s{
      true, "openrouter", "anthropic/claude-sonnet-4.6", "claude", "2025-01-02T03:04:05+01:00",
      4242};
  EXPECT_EQ(encodeState(s),
            "{\n"
            "  \"is_running\": true,\n"
            "  \"provider\": \"openrouter\",\n"
            "  \"model\": \"anthropic/claude-sonnet-4.6\",\n"
            "  \"agent\": \"claude\",\n"
            "  \"started_at\": \"2025-01-02T03:04:05+01:00\",\n"
            "  \"pid\": 4242\n"
            "}");
  EXPECT_EQ(encodeState(SessionState{}),
            "{\n  \"is_running\": false,\n  \"provider\": \"\",\n  \"model\": \"\",\n"
            "  \"agent\": \"\",\n  \"started_at\": \"\",\n  \"pid\": 0\n}");
  SessionState negative;
  negative.PID = -12;
  EXPECT_NE(encodeState(negative).find("\"pid\": -12\n}"), std::string::npos);
}

TEST(Encoding, SecretsSortedByName) {
  EXPECT_EQ(encodeSecrets({}), "{}");
  EXPECT_EQ(encodeSecrets({{"openrouter", "sk-or-v1-a"}, {"anthropic", "sk-ant-b"}}),
            "{\n  \"anthropic\": \"sk-ant-b\",\n  \"openrouter\": \"sk-or-v1-a\"\n}");
}

TEST(Encoding, StringEscapes) {
  EXPECT_EQ(jsonString("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(jsonString("\b\f\n\r\t"), R"("\b\f\n\r\t")");
  EXPECT_EQ(jsonString(std::string("\x01\x1f\x00", 3)), R"("\u0001\u001f\u0000")");
  EXPECT_EQ(jsonString("<>&"), R"("\u003c\u003e\u0026")");
  EXPECT_EQ(jsonString("\u2028\u2029"), R"("\u2028\u2029")");
  EXPECT_EQ(jsonString("a\xff"
                       "b"),
            R"("a\ufffdb")");
  EXPECT_EQ(jsonString("é✓\x7f"), "\"é✓\x7f\"");
}

TEST(Encoding, RoundTrips) {
  const SessionState s{false, "p<\n>", "m\"", "a\\", "\u2028", 1};
  SessionState back;
  ASSERT_TRUE(decodeState(encodeState(s), back));
  EXPECT_EQ(back, s);
  const std::map<std::string, std::string> secrets{{"x&y", "k\t"}, {"é", ""}};
  std::map<std::string, std::string> secretsBack;
  ASSERT_TRUE(decodeSecrets(encodeSecrets(secrets), secretsBack));
  EXPECT_EQ(secretsBack, secrets);
}

// The list of launches: each entry read as a state document and marked
// running; what is no list, or no object in it, gives nothing.
TEST(Encoding, LaunchesRoundTripAndOddEntriesArePassedOver) {
  SessionState a{true, "openrouter", "m\"", "claude", "2026-12-17T10:00:00Z", 41};
  a.StartTicks = 900;
  SessionState b{true, "openai", "gpt-5", "codex", "2026-12-17T10:05:00Z", 42};
  b.StartTicks = 18446744073709551615u;
  EXPECT_EQ(decodeLaunches(encodeLaunches({a, b})), (std::vector<SessionState>{a, b}));
  EXPECT_EQ(decodeLaunches(encodeLaunches({})), std::vector<SessionState>{});
  EXPECT_EQ(encodeLaunches({a}),
            "{\n  \"launches\": [\n    {\n      \"provider\": \"openrouter\",\n"
            "      \"model\": \"m\\\"\",\n      \"agent\": \"claude\",\n"
            "      \"started_at\": \"2026-12-17T10:00:00Z\",\n      \"pid\": 41,\n"
            "      \"start_ticks\": 900\n    }\n  ]\n}");
  SessionState partial;
  partial.IsRunning = true;
  partial.PID = 7;
  EXPECT_EQ(decodeLaunches(R"({"launches": [3, "x", {"pid": 7, "agent": 1}, null]})"),
            std::vector<SessionState>{partial});
  for (const char* none :
       {"{}", "[]", R"({"launches": {}})", "null", R"([{"launches": [{}]}])",
        R"({"launches": [{"pid": 1}], "launches": 5})", R"({"other": {"launches": [{"pid": 1}]}})"})
    EXPECT_EQ(decodeLaunches(none), std::vector<SessionState>{}) << none;
  for (const char* malformed :
       {R"({"launches": [)", R"({"launches": [{"pid": 7}]} x)", "", "\xEF\xBB\xBF{}"})
    EXPECT_EQ(decodeLaunches(malformed), std::nullopt) << malformed;
  // Read as state.json is read: members in the document's order (the later
  // one of a name counts), what is nested in an entry passed over, and the
  // last "launches" of the document the one that counts.
  SessionState ordered;
  ordered.IsRunning = true;
  ordered.PID = 9;
  ordered.Agent = "codex";
  EXPECT_EQ(decodeLaunches(R"({"launches": [{"pid": 1}], "x": [{"pid": 2}], "launches": [)"
                           R"({"PID": 8, "agent": {"pid": 3, "agent": "claude"}, "pid": 9,)"
                           R"( "agent": "codex", "more": [{"pid": 4}]}]})"),
            std::vector<SessionState>{ordered});
  ordered.PID = 8;
  EXPECT_EQ(decodeLaunches(R"({"launches": [{"pid": 9, "agent": "codex", "PID": 8}]})"),
            std::vector<SessionState>{ordered});
  SessionState invalid;
  invalid.IsRunning = true;
  invalid.Agent = "c\xEF\xBF\xBDx";
  EXPECT_EQ(decodeLaunches("{\"launches\": [{\"agent\": \"c\xffx\"}]}"),
            std::vector<SessionState>{invalid});
}

// A launch in a tmux session of its own keeps the session's name in its
// entry; the other entries are written as before.
TEST(Encoding, ALaunchInItsOwnSessionKeepsItsName) {
  SessionState durable{true, "openrouter", "m", "claude", "2026-12-17T10:00:00Z", 41};
  durable.StartTicks = 900;
  durable.TmuxSession = "tarnwick-claude-2";
  SessionState plain{true, "openai", "gpt-5", "codex", "2026-12-17T10:05:00Z", 42};
  const std::string text = encodeLaunches({durable, plain});
  EXPECT_EQ(decodeLaunches(text), (std::vector<SessionState>{durable, plain}));
  EXPECT_NE(text.find("\"start_ticks\": 900,\n      \"tmux_session\": \"tarnwick-claude-2\"\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("tmux_session", text.find("\"codex\"")), std::string::npos) << text;
  // state.json's layout has no such member.
  EXPECT_EQ(encodeState(durable).find("tmux"), std::string::npos);
}

TEST(Encoding, TheDurablePreference) {
  EXPECT_EQ(encodeDurablePreference(true), "{\n  \"durable\": true\n}");
  for (bool durable : {true, false})
    EXPECT_EQ(decodeDurablePreference(encodeDurablePreference(durable)), durable);
  for (const char* none :
       {"", "{", "[]", "null", R"({"durable": 1})", R"({"durable": "yes"})", R"({"other": true})"})
    EXPECT_EQ(decodeDurablePreference(none), std::nullopt) << none;
  EXPECT_EQ(decodeDurablePreference(R"({"durable": true, "durable": false})"), false);
}

}  // namespace
}  // namespace store
