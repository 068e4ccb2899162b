// The numeric knob: a box showing the parameter's value through its scale.
// It edits like a knob and adds a middle-click cycle through minimum, middle
// and maximum and the key "t", which toggles between minimum and maximum.
#pragma once

#include "knobbase.hpp"
#include "knobtext.hpp"

#include "vstgui/cdrawcontext.hpp"
#include "vstgui/cfont.hpp"

#include <string>

namespace VSTGUI {

// Scale is one of the parameter scales (integer, linear or log); style 0 is
// the only style.
template<typename Scale, int32_t Style = 0> class TextKnob : public KnobBase {
public:
  TextKnob(const CRect &size, IControlListener *listener, int32_t tag, CFontRef font,
           const Scale &scale, bool isDecibel, const Steinberg::Vst::Palette &palette)
    : KnobBase(size, listener, tag, palette), font(font), scale(scale), isDecibel(isDecibel)
  {
    // Single-precision constants, widened.
    sensitivity = 0.002f;
    lowSensitivity = 0.0002f;
    setWantsFocus(true);
  }

  CMouseEventResult onMouseDown(CPoint &where, const CButtonState &buttons) override
  {
    if (buttons.getButtonState() == kLButton) return KnobBase::onMouseDown(where, buttons);
    if (buttons.getButtonState() == kMButton) cycleMinMidMax();
    return kMouseEventNotHandled;
  }

  int32_t onKeyDown(VstKeyCode &key) override
  {
    if (key.character != 't') return -1;
    beginEdit();
    value = value <= getMin() ? getMax() : getMin();
    bounceValue();
    valueChanged();
    endEdit();
    invalid();
    return 1;
  }

  void draw(CDrawContext *context) override
  {
    CDrawContext::Transform origin(*context, getViewSize().getTopLeft());
    const CRect box(0, 0, getWidth(), getHeight());

    context->setDrawMode(kAntiAliasing);
    context->setFrameColor(isMouseEntered ? palette.highlightMain : palette.border);
    context->setFillColor(palette.boxBackground);
    context->setLineWidth(borderWidth);
    context->drawRect(box, kDrawFilledAndStroked);

    context->setFont(font);
    context->setFontColor(palette.foreground);
    const double mapped = double(scale.map(getValueNormalizedPrecise()));
    text = formatKnobNumber(mapped, isDecibel, precision, displayOffset);
    context->drawString(text, box, kCenterText, true);
    setDirty(false);
  }

  CView *newCopy() const override { return new TextKnob(*this); }

  // The text drawn last.
  const std::string &getText() const { return text; }

  int32_t displayOffset = 0; // added to the number shown
  float borderWidth = 1.0f;
  int32_t precision = 0; // digits after the decimal point

protected:
  // One gesture of its own; a value equal to the one before sends nothing.
  void cycleMinMidMax()
  {
    beginEdit();
    if (value >= getMax()) {
      changeValue(getMin());
    } else {
      const float mid = (getMax() - getMin()) * 0.5f;
      changeValue(value < mid ? mid : getMax());
    }
    endEdit();
  }

  SharedPointer<CFontDesc> font;
  const Scale &scale;
  bool isDecibel;
  std::string text;
};

} // namespace VSTGUI
