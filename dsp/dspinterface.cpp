#include "dspinterface.hpp"

DSPInterface::~DSPInterface() = default;
