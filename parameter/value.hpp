// One parameter's current value, its definition and its state encoding.
#pragma once

#include "scale.hpp"

#include "base/source/fstreamer.h"
#include "pluginterfaces/base/funknown.h"

#include <cstdint>
#include <string>

namespace Steinberg {

namespace Vst {
class ParameterContainer;
}

struct ValueInterface {
  virtual ~ValueInterface() = default;

  virtual double getFloat() const = 0;
  virtual uint32_t getInt() const = 0;
  virtual double getNormalized() const = 0;
  virtual double getDefaultNormalized() const = 0;

  virtual void setFromInt(uint32_t value) = 0;
  virtual void setFromFloat(double value) = 0;
  virtual void setFromNormalized(double value) = 0;

  virtual tresult readValue(IBStreamer &streamer) = 0;
  virtual tresult writeValue(IBStreamer &streamer) = 0;
  virtual tresult addParameter(Vst::ParameterContainer &parameters) = 0;

  virtual uint32_t getId() const = 0;
  virtual void setId(uint32_t id) = 0;
};

// Limits a normalized value to [0, 1]; not-a-number gives 0.
inline double clampNormalized(double value)
{
  if (!(value >= 0.0)) return 0.0;
  return value > 1.0 ? 1.0 : value;
}

// A continuous value over a linear or log scale. The state stores it
// normalized, as an 8-byte double. The normalized value it was last set from
// is kept beside the raw one and is what it reports and saves: reverseMap of
// map is not the identity in the last bits, so a state saved from the raw
// value would move a little with every save and restore.
template<typename Scale> struct FloatValue : public ValueInterface {
  FloatValue(double defaultNormalized, const Scale &scale, const char *name, int32_t flags)
    : defaultNormalized(defaultNormalized),
      raw(scale.map(defaultNormalized)),
      normalized(clampNormalized(defaultNormalized)),
      scale(scale),
      name(name),
      flags(flags)
  {
  }

  double getFloat() const override { return raw; }
  uint32_t getInt() const override { return static_cast<uint32_t>(raw); }
  double getNormalized() const override { return normalized; }
  double getDefaultNormalized() const override { return defaultNormalized; }

  void setFromInt(uint32_t value) override { setRaw(double(value)); }
  void setFromFloat(double value) override { setRaw(value); }
  void setFromNormalized(double value) override
  {
    normalized = clampNormalized(value);
    raw = scale.map(normalized);
  }

  tresult readValue(IBStreamer &streamer) override
  {
    double value;
    if (!streamer.readDouble(value)) return kResultFalse;
    setFromNormalized(value);
    return kResultOk;
  }

  tresult writeValue(IBStreamer &streamer) override
  {
    return streamer.writeDouble(getNormalized()) ? kResultOk : kResultFalse;
  }

  tresult addParameter(Vst::ParameterContainer &parameters) override;

  uint32_t getId() const override { return id; }
  void setId(uint32_t newId) override { id = newId; }

  double defaultNormalized;
  double raw;
  double normalized; // in [0, 1]; raw is its map unless set from a raw value
  const Scale &scale;
  std::string name;
  std::string unit;
  int32_t flags;
  uint32_t id = 0;

private:
  void setRaw(double value)
  {
    if (!(value >= scale.getMin())) value = scale.getMin();
    raw = value > scale.getMax() ? scale.getMax() : value;
    normalized = scale.reverseMap(raw);
  }
};

// An integer value 0..max. The state stores the raw integer as 4 bytes; the
// editor and the host show it plus displayOffset (a signed or one-based
// number: "octave" stores 0..16 for -12..+4).
struct IntValue : public ValueInterface {
  IntValue(uint32_t defaultRaw, const SomeDSP::IntScale<double> &scale, const char *name,
           int32_t flags, int32_t displayOffset = 0);

  double getFloat() const override { return double(raw); }
  uint32_t getInt() const override { return raw; }
  double getNormalized() const override { return scale.reverseMap(double(raw)); }
  double getDefaultNormalized() const override { return defaultNormalized; }

  void setFromInt(uint32_t value) override;
  void setFromFloat(double value) override;
  void setFromNormalized(double value) override;

  tresult readValue(IBStreamer &streamer) override;
  tresult writeValue(IBStreamer &streamer) override;
  tresult addParameter(Vst::ParameterContainer &parameters) override;

  uint32_t getId() const override { return id; }
  void setId(uint32_t newId) override { id = newId; }

  const SomeDSP::IntScale<double> &scale;
  double defaultNormalized;
  uint32_t raw;
  std::string name;
  std::string unit;
  int32_t flags;
  int32_t displayOffset;
  uint32_t id = 0;
};

} // namespace Steinberg
