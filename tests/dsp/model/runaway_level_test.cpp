// Settings the search behind the runaway level found (tests/dsp/search),
// through every build the processor can run and through the plain model,
// which knows no runaway level. Stable ones play exactly as the model: the
// guard drops no frame of them, though one is among the loudest stable
// voices found and the other's loops pass runawayLevel. A diverging one
// plays as the model until its output reaches runawayLevel, and is cut off
// there, long before its state would have stopped it.
#include "engine_model.hpp"

#include "dspcore.hpp"
#include "outputbound.hpp"
#include "parameter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace PID = Steinberg::Synth::ParameterID;
using EngineBound::runawayLevel;
using EngineBound::stateLevel;

// A setting in the search's own words: the rate, the note and normalized
// values by parameter id, over the defaults with the compressor off.
struct SearchSetting {
  const char *name;
  const char *setting;
  double seconds;
  double output; // a stable voice's output peaks beyond this
  double loops;  // and its strings' state beyond this
};

void PrintTo(const SearchSetting &voice, std::ostream *out) { *out << voice.name; }

struct RateAndNote {
  double sampleRate = 48000.0;
  int16_t pitch = 60;
};

RateAndNote apply(const SearchSetting &voice, Steinberg::Synth::GlobalParameter &table)
{
  RateAndNote s;
  table.value[PID::compressor]->setFromInt(0);
  std::istringstream words(voice.setting);
  for (std::string word; words >> word;) {
    const size_t eq = word.find('=');
    const double value = std::stod(word.substr(eq + 1));
    if (word.rfind("fs=", 0) == 0)
      s.sampleRate = value;
    else if (word.rfind("note=", 0) == 0)
      s.pitch = int16_t(value);
    else
      table.value[std::stoul(word.substr(1, eq - 1))]->setFromNormalized(value);
  }
  return s;
}

// On one voice, as the first of two unison copies, panned hard left, at the
// largest output gain: the voice's whole output meets the check, and it is
// the very voice the search played. Interleaved left and right.
template<typename EngineType>
std::vector<float> play(EngineType &engine, const SearchSetting &voice)
{
  Steinberg::Synth::GlobalParameter &table = engine.parameters();
  const RateAndNote s = apply(voice, table);
  table.value[PID::nVoice]->setFromInt(0);
  table.value[PID::nUnison]->setFromInt(1);
  table.value[PID::unisonSpread]->setFromFloat(1.0);
  table.value[PID::unisonDetune]->setFromFloat(0.0);
  table.value[PID::gain]->setFromNormalized(1.0);
  table.value[PID::boost]->setFromNormalized(1.0);
  engine.prepare(s.sampleRate);
  engine.updateParameters(120.0f);
  engine.queueNote(true, 0, 1, s.pitch, 0.0f, 1.0f);
  constexpr uint32_t blockLength = 512;
  const uint32_t frames = uint32_t(voice.seconds * s.sampleRate);
  std::vector<float> out, left(blockLength), right(blockLength);
  for (uint32_t done = 0; done < frames; done += blockLength) {
    const uint32_t length = std::min(blockLength, frames - done);
    engine.updateParameters(120.0f);
    engine.render(length, left.data(), right.data());
    for (uint32_t i = 0; i < length; ++i) {
      out.push_back(left[i]);
      out.push_back(right[i]);
    }
  }
  return out;
}

// The largest the strings' state of the model's voice gets over the same
// time, read from the model's own voice played alone.
double loopsOf(const SearchSetting &voice)
{
  KelmoraModel::EngineFloatMode floatMode;
  auto table = std::make_unique<Steinberg::Synth::GlobalParameter>();
  const RateAndNote s = apply(voice, *table);
  const KelmoraModel::Parameters p{*table};
  auto shared = std::make_unique<KelmoraModel::SharedState>();
  shared->sampleRate = float(s.sampleRate);
  shared->noiseRandom.seed(p.integer(PID::seedNoise));
  shared->combRandom.seed(p.integer(PID::seedComb));
  shared->stringRandom.seed(p.integer(PID::seedString));
  shared->lowpassCutoff.value = float(p.real(PID::lowpassCutoff));
  shared->highpassCutoff.value = float(p.real(PID::highpassCutoff));
  shared->exciterGain.value = float(p.real(PID::exciterGain));
  shared->propagation.value = float(p.real(PID::propagation));
  auto model = std::make_unique<KelmoraModel::Voice>();
  model->trigger(p, *shared, 1, float(s.pitch), 1.0f, 0.0f);
  double largest = 0.0;
  for (uint32_t i = 0; i < uint32_t(voice.seconds * s.sampleRate); ++i) {
    model->process(*shared);
    for (const auto &string : model->network.strings)
      for (float x : {string.lowpass, string.lastInput, string.highpass})
        largest = std::max(largest, double(std::fabs(x)));
  }
  return largest;
}

struct Build {
  const char *name;
  bool supported;
  std::function<DSPInterface *()> create;
};

const Build builds[] = {
  {"reference", true, DspBaseline::createReferenceEngine},
  {"baseline", true, DspBaseline::createEngine},
  {"AVX", bool(__builtin_cpu_supports("avx")), DspAvx::createEngine},
  {"AVX2", bool(__builtin_cpu_supports("avx2")), DspAvx2::createEngine},
  {"AVX-512", bool(__builtin_cpu_supports("avx512f")), DspAvx512::createEngine},
};

const SearchSetting stableVoices[] = {
  // Among the loudest found: the collisions chain the strings, which build
  // up over the exciter's long burst until their loops carry nearly the
  // state level (96 kHz, note 80, "Parallel").
  {"AmongTheLoudest",
   "fs=96000 note=80 p1=0.8292183248042283 p2=0.8292183248042283 p3=0.8292183248042283 "
   "p4=0.8292183248042283 p5=0.8292183248042283 p6=0.8292183248042283 p7=0.8292183248042283 "
   "p8=0.8292183248042283 p9=0.8292183248042283 p10=0.8292183248042283 "
   "p11=0.8292183248042283 p12=0.8292183248042283 p13=0.8292183248042283 "
   "p14=0.8292183248042283 p15=0.8292183248042283 p16=0.8292183248042283 "
   "p17=0.8292183248042283 p18=0.8292183248042283 p19=0.8292183248042283 "
   "p20=0.8292183248042283 p21=0.8292183248042283 p22=0.8292183248042283 "
   "p23=0.8292183248042283 p24=0.8292183248042283 p25=0.21443649585262139 "
   "p26=0.17742199403482475 p27=0.17742199403482475 p28=0.17742199403482475 "
   "p29=0.17742199403482475 p30=0.17742199403482475 p31=0.17742199403482475 "
   "p32=0.30659398771429314 p35=0.46152059093822151 p36=0.97571977544051869 "
   "p37=0.47457919617707778 p38=0.89376520920668556 p39=0.74549531735661223 "
   "p40=0.70852825906678174 p41=0.044328366784538518 p42=0.12669965131627578 "
   "p43=0.32392651975658648 p44=0.075967310152886561 p45=0.5144985559760783 "
   "p46=0.98561618282249952 p47=0.9570139707207187 p48=0.013882442601648665 p49=0 "
   "p50=0.086951849893271052 p51=0.6385049094031845 p52=0.42885280291379302 "
   "p53=0.7461930782168702 p70=0.53156873517372949 p72=0.33017845987683986",
   0.3, 5.0e4, 0.8 * double(stateLevel)},
  // A "Serial" note whose loops keep the collisions' DC, past runawayLevel
  // within a second, while what it sends dies away (44.1 kHz, note 70).
  {"LoopsBeyondTheOutputLevel",
   "fs=44100 note=70 p25=0.54430854961565123 p26=0.54430854961565123 p27=0.54430854961565123 "
   "p28=0.54430854961565123 p29=0.54430854961565123 p30=0.54430854961565123 "
   "p31=0.54430854961565123 p32=0.54430854961565123 p35=0.78119990918668225 "
   "p36=0.84398161650623271 p37=0.078399215674476566 p38=0.80882132719179767 "
   "p39=0.76867036525924126 p40=0.56895749200787316 p41=0.37552432013708703 "
   "p42=0.38928578893026916 p43=0.99511518874289995 p44=0.73242979946641473 "
   "p45=0.81215307603127995 p46=0.097096031778012223 p47=0.076298475367682347 p48=1 "
   "p49=0.70983710326899385 p50=0.66148235628718433 p51=0.098705803846339743 "
   "p52=0.82683018449839352 p53=0.020744938542303318",
   1.2, 100.0, double(runawayLevel)},
};

class StableSetting : public testing::TestWithParam<SearchSetting> {};

TEST_P(StableSetting, PlaysInEveryBuildExactlyAsTheModel)
{
  const SearchSetting &voice = GetParam();
  auto model = std::make_unique<KelmoraModel::Engine>();
  const std::vector<float> expected = play(*model, voice);
  float peak = 0.0f;
  for (float x : expected) peak = std::max(peak, std::fabs(x));
  EXPECT_GT(double(peak) / EngineBound::largestOutputGain, voice.output);
  EXPECT_GT(loopsOf(voice), voice.loops);
  for (const Build &build : builds) {
    if (!build.supported) continue;
    std::unique_ptr<DSPInterface> engine(build.create());
    EXPECT_TRUE(play(*engine, voice) == expected) << build.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Search, StableSetting, testing::ValuesIn(stableVoices),
                         [](const testing::TestParamInfo<SearchSetting> &info) {
                           return std::string(info.param.name);
                         });

// "Parallel", every string tuned alike and every comb alike, the exciter and
// the loop lowpass at their maximum (48 kHz, note 69): its output passes
// runawayLevel within 0.35 s, while its loops are still below stateLevel.
const SearchSetting diverging = {
  "Diverging",
  "fs=48000 note=69 p1=0.66430752062606457 p2=0.66430752062606457 p3=0.66430752062606457 "
  "p4=0.66430752062606457 p5=0.66430752062606457 p6=0.66430752062606457 p7=0.66430752062606457 "
  "p8=0.66430752062606457 p9=0.66430752062606457 p10=0.66430752062606457 "
  "p11=0.66430752062606457 p12=0.66430752062606457 p13=0.66430752062606457 "
  "p14=0.66430752062606457 p15=0.66430752062606457 p16=0.66430752062606457 "
  "p17=0.66430752062606457 p18=0.66430752062606457 p19=0.66430752062606457 "
  "p20=0.66430752062606457 p21=0.66430752062606457 p22=0.66430752062606457 "
  "p23=0.66430752062606457 p24=0.66430752062606457 p25=0.902369808296547 p26=0.902369808296547 "
  "p27=0.902369808296547 p28=0.902369808296547 p29=0.902369808296547 p30=0.902369808296547 "
  "p31=0.902369808296547 p32=0.902369808296547 p35=1 p36=0.063562270563776196 "
  "p37=0.46138969852265166 p38=0.42043434524623935 p39=0.90162325794002052 p40=1 "
  "p41=0.20258360648414084 p42=0.51637834835648944 p43=0.40532613177486609 "
  "p44=0.61721134114290865 p45=0.10680678530289284 p46=0.57014121038601751 "
  "p47=0.73789586937529461 p49=0 p51=0.46480000960167611 p52=0.73395394537375835 "
  "p53=0.39240389767757722",
  0.4, 0.0, 0.0};

TEST(DivergingSetting, IsCutOffBeforeItsOutputPassesTheRunawayLevel)
{
  auto model = std::make_unique<KelmoraModel::Engine>();
  const std::vector<float> expected = play(*model, diverging);
  // The left channel is the first copy's output alone, at the largest output
  // gain, which scales it exactly (a power of two).
  const double gain = EngineBound::largestOutputGain;
  const size_t frames = expected.size() / 2;
  const double level = double(runawayLevel) * gain;
  size_t crossing = 0;
  while (crossing < frames && std::fabs(double(expected[2 * crossing])) <= level) ++crossing;
  EXPECT_LT(crossing, frames) << "the model's voice passes the level";
  // What a diverging voice may reach: within 12 dB of the loudest stable one.
  const double allowed = 4.0 * double(EngineBound::loudestStableVoice) * gain;
  for (const Build &build : builds) {
    if (!build.supported) continue;
    std::unique_ptr<DSPInterface> engine(build.create());
    const std::vector<float> got = play(*engine, diverging);
    ASSERT_EQ(got.size(), expected.size());
    size_t differing = 0, sounding = 0;
    for (size_t f = 0; f < crossing; ++f) differing += got[2 * f] != expected[2 * f];
    for (size_t f = crossing; f < frames; ++f) sounding += got[2 * f] != 0.0f;
    EXPECT_EQ(differing, 0u) << build.name << ": frames before it play as the model";
    EXPECT_EQ(sounding, 0u) << build.name << ": frames from it on are silent";
    float peak = 0.0f;
    for (float x : got) peak = std::max(peak, std::fabs(x));
    EXPECT_LE(double(peak), allowed) << build.name;
  }
}

} // namespace
