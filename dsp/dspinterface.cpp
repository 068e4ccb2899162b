/*
 * Gives the interface's constructor and destructor one home, so the linker finds no copy built for
 * instructions the processor may lack.
 */
#include "dspinterface.hpp"

DSPInterface::DSPInterface() = default;
DSPInterface::~DSPInterface() = default;
