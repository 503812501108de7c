// Micro-benchmarks of the pure pieces on a key press's path: View of each
// screen, the key decoder, the style renderer and the frame diff.
#include <benchmark/benchmark.h>

#include "store/json_decode.hpp"
#include "store/json_encode.hpp"
#include "tui/key_decoder.hpp"
#include "tui/screen_diff.hpp"
#include "tui/style.hpp"
#include "wizard/model.hpp"
#include "wizard/theme.hpp"
#include "wizard/view.hpp"

namespace {

wizard::Model modelIn(wizard::State state) {
  wizard::Model m = wizard::emptyModel();
  m.state = state;
  m.session = {true,     "openrouter",           "anthropic/claude-sonnet-4.6",
               "claude", "2025-01-02T03:04:05Z", 4242};
  m.compatible = {catalogue::agent(catalogue::AgentId::OpenCode),
                  catalogue::agent(catalogue::AgentId::Claude),
                  catalogue::agent(catalogue::AgentId::Shell)};
  m.textInput.setValue("sk-or-v1-0123456789abcdef0123456789abcdef0123456789");
  return m;
}

void BM_View(benchmark::State& state) {
  const wizard::Theme theme =
      wizard::makeTheme({static_cast<tui::ColorProfile>(state.range(1)), false});
  const wizard::Model m = modelIn(static_cast<wizard::State>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(wizard::View(m, theme));
}
// States 0 to 5 (status, provider, credentials, model, agent, launch) on
// 256 colours, and the provider list on every profile.
BENCHMARK(BM_View)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {2}})->ArgNames({"state", "profile"});
BENCHMARK(BM_View)->ArgsProduct({{1}, {0, 1, 3}})->ArgNames({"state", "profile"});

// Each screen fitted to a window, as the running program draws it: 120x40,
// 80x24, where the banner gives way, and 60x16, where the list scrolls and
// rows wrap. These are the figures of a real frame; BM_View above measures
// the unsized view alone.
void BM_ViewInWindow(benchmark::State& state) {
  const wizard::Theme theme = wizard::makeTheme({tui::ColorProfile::Ansi256, false});
  wizard::Model m = modelIn(static_cast<wizard::State>(state.range(0)));
  m.windowColumns = static_cast<int>(state.range(1));
  m.windowRows = static_cast<int>(state.range(2));
  for (auto _ : state)
    benchmark::DoNotOptimize(wizard::View(m, theme));
}
BENCHMARK(BM_ViewInWindow)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {120}, {40}})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {80}, {24}})
    ->ArgsProduct({{0, 1, 5}, {60}, {16}})
    ->ArgNames({"state", "columns", "rows"});

// launches.json with as many entries as launches that may still run, read
// at every start.
void BM_DecodeLaunches(benchmark::State& state) {
  std::vector<store::SessionState> launches;
  for (int i = 0; i < state.range(0); ++i) {
    store::SessionState s{true,     "openrouter",           "anthropic/claude-sonnet-4.6",
                          "claude", "2026-12-18T07:00:00Z", 100000 + i};
    s.StartTicks = 123456789u + static_cast<unsigned>(i);
    launches.push_back(s);
  }
  const std::string text = store::encodeLaunches(launches);
  for (auto _ : state)
    benchmark::DoNotOptimize(store::decodeLaunches(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeLaunches)->Arg(1)->Arg(1000);

void BM_DecodeKeys(benchmark::State& state) {
  const std::string input = "\x1b[B\x1b[A\rjk\x1b\x1b[C\x7fsk-or-v1-pasted-key-0123456789";
  for (auto _ : state)
    benchmark::DoNotOptimize(tui::decodeInput(input));
}
BENCHMARK(BM_DecodeKeys);

void BM_RenderWarningBox(benchmark::State& state) {
  const wizard::Styles styles = wizard::makeStyles();
  const std::string text =
      "⚠️  WARNING: Do not remove default SSH keys or system services.\n"
      "Modifying these may lead to permanent loss of VM access.";
  for (auto _ : state) {
    benchmark::DoNotOptimize(styles.warning.render(text, {tui::ColorProfile::Ansi256, false}));
  }
}
BENCHMARK(BM_RenderWarningBox);

void BM_FrameDiffCursorMove(benchmark::State& state) {
  const wizard::Theme theme = wizard::makeTheme({tui::ColorProfile::Ansi256, false});
  wizard::Model a = modelIn(wizard::stateProvider), b = a;
  b.cursor = 1;
  const std::string va = wizard::View(a, theme), vb = wizard::View(b, theme);
  tui::FrameRenderer renderer;
  renderer.render(va, {120, 40}, true);
  bool flip = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(renderer.render(flip ? va : vb, {120, 40}, false));
    flip = !flip;
  }
}
BENCHMARK(BM_FrameDiffCursorMove);

}  // namespace

BENCHMARK_MAIN();
