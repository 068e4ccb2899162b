// The engine builds, one per instruction set, compiled from the same source.
// Each build's internals live in a namespace of their own so that nothing
// compiled for one instruction set is shared with another; each namespace
// offers one factory. All builds render bit-identically.
#pragma once

#include "dspinterface.hpp"

// Sixteen voices in one vector.
namespace DspAvx512 {
DSPInterface *createEngine();
}
// Eight voices per vector (AVX and AVX2), or one at a time (baseline).
namespace DspAvx2 {
DSPInterface *createEngine();
}
namespace DspAvx {
DSPInterface *createEngine();
}
namespace DspBaseline {
DSPInterface *createEngine();
// One voice at a time, every trigger clearing its string memory: the
// straightforward form the fast engines are checked and measured against.
DSPInterface *createReferenceEngine();
} // namespace DspBaseline
