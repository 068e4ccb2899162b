// The factory bank as the tests see it: its presets, their sources, and the
// built Kelmora module to load them into.
#pragma once

#include "tools/presetbank.hpp"
#include "tools/presetsource.hpp"

#include "host/module.hpp"
#include "host/plugin.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace KelmoraTest {

inline const std::vector<Kelmora::Render::BankPreset> &bank()
{
  static const auto presets = Kelmora::Render::readBank(KELMORA_PRESETS);
  return presets;
}

inline std::string sourcePathOf(const Kelmora::Render::BankPreset &preset)
{
  return std::string(KELMORA_PRESETS) + "/source/" + preset.fullName + ".txt";
}

// The built module, loaded once for the whole test program.
inline std::shared_ptr<Kelmora::Host::Module> kelmoraModule()
{
  static auto module = Kelmora::Host::Module::load(KELMORA_BUNDLE);
  return module ? *module : nullptr;
}

inline const Kelmora::Host::ClassInfo *kelmoraProcessor()
{
  auto module = kelmoraModule();
  return module ? module->findClass("Audio Module Class") : nullptr;
}

// A fresh instance, prepared at 48 kHz, as a host sets one up before it
// loads a preset.
inline std::unique_ptr<Kelmora::Host::Plugin> newKelmora()
{
  const auto *processor = kelmoraProcessor();
  if (processor == nullptr) return nullptr;
  auto plugin = Kelmora::Host::Plugin::create(kelmoraModule(), processor->cid);
  if (!plugin) return nullptr;
  Kelmora::Host::ProcessConfig config;
  if (!(*plugin)->prepare(config)) return nullptr;
  return std::move(*plugin);
}

} // namespace KelmoraTest
