// Rate conversion of one full chunk (221 new sectors, the most a run converts at once) against
// copying the same bytes with memcpy and against libsamplerate's linear converter on the same
// audio. Prints how many times faster than libsamplerate and how many memcpy times it takes.
//
// ResampleChunk works in place, so every iteration converts what the previous one left; its
// cost does not depend on the sample values (no branch looks at them).
#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "library/extraction/resample.h"
#include "library/extraction/resample_kernels.h"

namespace {

constexpr DWORD kChunkBytes = 221 * 2352;
constexpr DWORD kChunkFrames = kChunkBytes / 4;

// Two voices of a few partials each, at about a quarter of full scale.
std::vector<std::int16_t> MusicLikeSamples() {
  std::vector<std::int16_t> samples(2 * kChunkFrames);
  for (DWORD f = 0; f < kChunkFrames; ++f) {
    const double t = f / 44100.0;
    const double left = std::sin(2 * M_PI * 220 * t) + 0.5 * std::sin(2 * M_PI * 1234.5 * t);
    const double right = std::sin(2 * M_PI * 330 * t) + 0.3 * std::sin(2 * M_PI * 4321.0 * t + 1);
    samples[2 * f] = static_cast<std::int16_t>(6000 * left);
    samples[2 * f + 1] = static_cast<std::int16_t>(6000 * right);
  }
  return samples;
}

std::vector<BYTE> ChunkBytes() {
  const std::vector<std::int16_t> samples = MusicLikeSamples();
  std::vector<BYTE> bytes(kChunkBytes);
  std::memcpy(bytes.data(), samples.data(), kChunkBytes);
  return bytes;
}

void BM_ResampleChunk(benchmark::State& state) {
  std::vector<BYTE> chunk = ChunkBytes();
  if (!BuildRateTables()) {
    state.SkipWithError("no rate tables");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(ResampleChunk(chunk.data(), kChunkBytes));
    benchmark::ClobberMemory();
  }
  FreeRateTables();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kChunkBytes);
}

// Into a buffer of its own, as a run that keeps the 44.1 kHz bytes converts.
void BM_ResampleChunkPartTo(benchmark::State& state) {
  const std::vector<BYTE> chunk = ChunkBytes();
  const DWORD outFrames = kChunkFrames * 320 / 441;
  std::vector<BYTE> out(4 * outFrames);
  if (!BuildRateTables()) {
    state.SkipWithError("no rate tables");
    return;
  }
  for (auto _ : state) {
    ResampleChunkPartTo(chunk.data(), kChunkBytes, 0, outFrames, out.data());
    benchmark::ClobberMemory();
  }
  FreeRateTables();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kChunkBytes);
}

// The straightforward converter alone: what runs where no vector form is exact or available.
void BM_ResampleChunkPlain(benchmark::State& state) {
  std::vector<BYTE> chunk = ChunkBytes();
  if (!BuildRateTables()) {
    state.SkipWithError("no rate tables");
    return;
  }
  const RateTables tables{nSrcFrame, fWeightNext, fWeightCur};
  const DWORD outFrames = kChunkFrames * 320 / 441;
  for (auto _ : state) {
    ResampleFramesPlain(chunk.data(), chunk.data(), 0, outFrames, tables);
    benchmark::ClobberMemory();
  }
  FreeRateTables();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kChunkBytes);
}

// The SSE2 converter, what runs on x86-64 processors without AVX2.
void BM_ResampleChunkSse2(benchmark::State& state) {
  std::vector<BYTE> chunk = ChunkBytes();
  static FastRateTables fast;
  if (!BuildRateTables() || !VectorKernelsBuilt() || !PrepareFastRateTables({nSrcFrame, fWeightNext, fWeightCur}, fast)) {
    FreeRateTables();
    state.SkipWithError("no SSE2 converter");
    return;
  }
  const RateTables tables{nSrcFrame, fWeightNext, fWeightCur};
  const DWORD outFrames = kChunkFrames * 320 / 441;
  for (auto _ : state) {
    const DWORD done = ResampleFramesSse2(chunk.data(), chunk.data(), kChunkFrames, outFrames, fast);
    ResampleFramesPlain(chunk.data(), chunk.data(), done, outFrames, tables);
    benchmark::ClobberMemory();
  }
  FreeRateTables();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kChunkBytes);
}

void BM_Memcpy(benchmark::State& state) {
  const std::vector<BYTE> source = ChunkBytes();
  std::vector<BYTE> target(kChunkBytes);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), kChunkBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kChunkBytes);
}

// libsamplerate's linear interpolator on the same audio, converted to float beforehand.
void BM_LibsamplerateLinear(benchmark::State& state) {
  const std::vector<std::int16_t> samples = MusicLikeSamples();
  std::vector<float> in(samples.size()), out(samples.size());
  src_short_to_float_array(samples.data(), in.data(), static_cast<int>(samples.size()));
  int error = 0;
  SRC_STATE* converter = src_new(SRC_LINEAR, 2, &error);
  if (converter == nullptr) {
    state.SkipWithError(src_strerror(error));
    return;
  }
  SRC_DATA data{};
  data.data_in = in.data();
  data.input_frames = kChunkFrames;
  data.data_out = out.data();
  data.output_frames = kChunkFrames;
  data.end_of_input = 1;
  data.src_ratio = 32000.0 / 44100.0;
  for (auto _ : state) {
    src_reset(converter);
    error = src_process(converter, &data);
    benchmark::DoNotOptimize(data.output_frames_gen);
    benchmark::ClobberMemory();
  }
  src_delete(converter);
  if (error != 0) state.SkipWithError(src_strerror(error));
  state.counters["frames_out"] = static_cast<double>(data.output_frames_gen);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kChunkBytes);
}

// Five repetitions each; the ratios use the medians, which a busy machine disturbs least.
BENCHMARK(BM_ResampleChunk)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ResampleChunkPartTo)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ResampleChunkPlain)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ResampleChunkSse2)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LibsamplerateLinear)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Shows the runs as usual and keeps each benchmark's time per iteration for the ratios: the
// median of the repetitions, or the single run when repetitions are turned off.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        times[name] = run.GetAdjustedRealTime();
      else if (run.run_type == Run::RT_Iteration && times.count(name) == 0)
        times[name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto& t = reporter.times;
  if (t.count("BM_ResampleChunk") && t.count("BM_LibsamplerateLinear"))
    std::printf("ResampleChunk is %.1fx as fast as libsamplerate SRC_LINEAR (goal: at least 40x)\n",
                t["BM_LibsamplerateLinear"] / t["BM_ResampleChunk"]);
  if (t.count("BM_ResampleChunk") && t.count("BM_Memcpy"))
    std::printf("ResampleChunk takes %.2fx the time of memcpy of the same bytes (goal: at most 2x)\n",
                t["BM_ResampleChunk"] / t["BM_Memcpy"]);
  return 0;
}
