// pow and log in double from IEEE basic operations only (+, -, *, / and
// integer arithmetic), so that a parameter's raw value has the same bits on
// every platform, compiler and C library: glibc's and mingw-w64's pow differ
// in the last bit for some inputs. Within 1 ulp for x >= 0 and finite y
// (about 0.51 at worst, 0.75 for subnormal results), as often correctly
// rounded as glibc's; pow(1, y) == 1 and pow(0, y > 0) == 0 exactly. Not
// proven monotonic: two neighbouring x could step back only where both
// results lie within about 0.01 ulp of the same rounding midpoint; runs of
// neighbouring x are checked in the tests.
//
// The method is the usual one of two tables: log x = k log 2 + log c +
// log1p(x / 2^k c - 1) with 1/c read from a table of 128, carried in a
// high and a low double, times y; then e^z = 2^(k + j/128) e^r with 2^(j/128)
// from a table of 128. No fused multiply-add (the project builds with
// -ffp-contract=off); expects round-to-nearest.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

namespace SomeDSP {
namespace PortablePow {

namespace Detail {

inline uint64_t bitsOf(double x)
{
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

inline double fromBits(uint64_t bits)
{
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// x with the low 27 bits of its significand cleared: 26 bits, so that the
// product of two such halves is exact.
inline double upperHalf(double x) { return fromBits(bitsOf(x) & ~((uint64_t(1) << 27) - 1)); }

constexpr int tableBits = 7;
constexpr int tableSize = 1 << tableBits;

// For the 128 slices of [0x1.6ap-1, 0x1.6ap0) that the top bits of the
// significand pick (2^-8 wide below 1, 2^-7 above): 1/c, the inverse of the
// slice's centre rounded to 8 significant bits (to 1 for the two slices
// beside 1, so that log stays exact in relative terms there), so that
// z / c - 1 is exact and below 2^-7; and log c = -log(1/c) as a high part on
// a grid of 2^-43, which k log 2 adds to without rounding, and the rest.
struct LogEntry {
  double invC;
  double logCHigh;
  double logCLow;
};

constexpr LogEntry logTable[tableSize] = {
  {0x1.6a00000000000p+0, -0x1.62c82f2b9c800p-2, 0x1.ab42428375680p-48},
  {0x1.6800000000000p+0, -0x1.5d1bdbf580800p-2, -0x1.ca508d8e0f720p-46},
  {0x1.6600000000000p+0, -0x1.5767717455800p-2, -0x1.362a4d5b6506dp-45},
  {0x1.6400000000000p+0, -0x1.51aad872df800p-2, -0x1.684e49eb067d5p-49},
  {0x1.6200000000000p+0, -0x1.4be5f95777800p-2, -0x1.41b6993293ee0p-47},
  {0x1.6000000000000p+0, -0x1.4618bc21c6000p-2, 0x1.3d82f484c84ccp-46},
  {0x1.5e00000000000p+0, -0x1.404308686a800p-2, 0x1.c42f3ed820b3ap-50},
  {0x1.5c00000000000p+0, -0x1.3a64c55694800p-2, 0x1.0b1c686519460p-45},
  {0x1.5a00000000000p+0, -0x1.347dd9a988000p-2, 0x1.5594dd4c58092p-45},
  {0x1.5800000000000p+0, -0x1.2e8e2bae12000p-2, 0x1.67b1e99b72bd8p-45},
  {0x1.5600000000000p+0, -0x1.2895a13de8800p-2, 0x1.5ca14b6cfb03fp-46},
  {0x1.5400000000000p+0, -0x1.22941fbcf7800p-2, -0x1.65a242853da76p-46},
  {0x1.5200000000000p+0, -0x1.1c898c1699800p-2, -0x1.fafbc68e75404p-46},
  {0x1.5000000000000p+0, -0x1.1675cababa800p-2, 0x1.f1fc63382a8f0p-46},
  {0x1.5000000000000p+0, -0x1.1675cababa800p-2, 0x1.f1fc63382a8f0p-46},
  {0x1.4e00000000000p+0, -0x1.1058bf9ae4800p-2, -0x1.6a8c4fd055a66p-45},
  {0x1.4c00000000000p+0, -0x1.0a324e2739000p-2, -0x1.c6bee7ef4030ep-47},
  {0x1.4a00000000000p+0, -0x1.0402594b4d000p-2, -0x1.036b89ef42d7fp-48},
  {0x1.4800000000000p+0, -0x1.fb9186d5e4000p-3, 0x1.d572aab993c87p-47},
  {0x1.4600000000000p+0, -0x1.ef0adcbdc6000p-3, 0x1.b26b79c86af24p-45},
  {0x1.4600000000000p+0, -0x1.ef0adcbdc6000p-3, 0x1.b26b79c86af24p-45},
  {0x1.4400000000000p+0, -0x1.e27076e2af000p-3, -0x1.72f4f543fff10p-46},
  {0x1.4200000000000p+0, -0x1.d5c216b4fc000p-3, 0x1.1ba91bbca681bp-45},
  {0x1.4000000000000p+0, -0x1.c8ff7c79aa000p-3, 0x1.7794f689f8434p-45},
  {0x1.3e00000000000p+0, -0x1.bc286742d9000p-3, 0x1.94eb0318bb78fp-46},
  {0x1.3e00000000000p+0, -0x1.bc286742d9000p-3, 0x1.94eb0318bb78fp-46},
  {0x1.3c00000000000p+0, -0x1.af3c94e80c000p-3, 0x1.a4e633fcd9066p-52},
  {0x1.3a00000000000p+0, -0x1.a23bc1fe2b000p-3, -0x1.58c64dc46c1eap-45},
  {0x1.3800000000000p+0, -0x1.9525a9cf45000p-3, -0x1.ad1d904c1d4e3p-45},
  {0x1.3800000000000p+0, -0x1.9525a9cf45000p-3, -0x1.ad1d904c1d4e3p-45},
  {0x1.3600000000000p+0, -0x1.87fa06520d000p-3, 0x1.bbdbf7fdbfa09p-45},
  {0x1.3400000000000p+0, -0x1.7ab890210e000p-3, 0x1.bdb9072534a58p-45},
  {0x1.3200000000000p+0, -0x1.6d60fe719d000p-3, -0x1.0e46aa3b2e266p-46},
  {0x1.3200000000000p+0, -0x1.6d60fe719d000p-3, -0x1.0e46aa3b2e266p-46},
  {0x1.3000000000000p+0, -0x1.5ff3070a79000p-3, -0x1.e9e439f105039p-46},
  {0x1.2e00000000000p+0, -0x1.526e5e3a1b000p-3, -0x1.0de8b90075b8fp-45},
  {0x1.2e00000000000p+0, -0x1.526e5e3a1b000p-3, -0x1.0de8b90075b8fp-45},
  {0x1.2c00000000000p+0, -0x1.44d2b6ccb8000p-3, 0x1.70cc16135783cp-46},
  {0x1.2a00000000000p+0, -0x1.371fc201e9000p-3, 0x1.178864d27543ap-48},
  {0x1.2a00000000000p+0, -0x1.371fc201e9000p-3, 0x1.178864d27543ap-48},
  {0x1.2800000000000p+0, -0x1.29552f81ff000p-3, -0x1.48d301771c408p-45},
  {0x1.2600000000000p+0, -0x1.1b72ad52f6000p-3, -0x1.e80a41811a396p-45},
  {0x1.2600000000000p+0, -0x1.1b72ad52f6000p-3, -0x1.e80a41811a396p-45},
  {0x1.2400000000000p+0, -0x1.0d77e7cd09000p-3, 0x1.a699688e85bf4p-47},
  {0x1.2200000000000p+0, -0x1.fec9131dbe000p-4, -0x1.575545ca333f2p-45},
  {0x1.2200000000000p+0, -0x1.fec9131dbe000p-4, -0x1.575545ca333f2p-45},
  {0x1.2000000000000p+0, -0x1.e27076e2b0000p-4, 0x1.a342c2af0003cp-45},
  {0x1.1e00000000000p+0, -0x1.c5e548f5bc000p-4, -0x1.d0c57585fbe06p-46},
  {0x1.1e00000000000p+0, -0x1.c5e548f5bc000p-4, -0x1.d0c57585fbe06p-46},
  {0x1.1c00000000000p+0, -0x1.a926d3a4ae000p-4, 0x1.53935e85baac8p-45},
  {0x1.1c00000000000p+0, -0x1.a926d3a4ae000p-4, 0x1.53935e85baac8p-45},
  {0x1.1a00000000000p+0, -0x1.8c345d631a000p-4, 0x1.37c294d2f5668p-46},
  {0x1.1800000000000p+0, -0x1.6f0d28ae56000p-4, -0x1.69737c93373dap-45},
  {0x1.1800000000000p+0, -0x1.6f0d28ae56000p-4, -0x1.69737c93373dap-45},
  {0x1.1600000000000p+0, -0x1.51b073f062000p-4, 0x1.f025b61c65e57p-46},
  {0x1.1600000000000p+0, -0x1.51b073f062000p-4, 0x1.f025b61c65e57p-46},
  {0x1.1400000000000p+0, -0x1.341d7961be000p-4, 0x1.c5edaccf913dfp-45},
  {0x1.1200000000000p+0, -0x1.16536eea38000p-4, 0x1.47c5e768fa309p-46},
  {0x1.1200000000000p+0, -0x1.16536eea38000p-4, 0x1.47c5e768fa309p-46},
  {0x1.1000000000000p+0, -0x1.f0a30c0118000p-5, 0x1.d599e83368e91p-45},
  {0x1.1000000000000p+0, -0x1.f0a30c0118000p-5, 0x1.d599e83368e91p-45},
  {0x1.0e00000000000p+0, -0x1.b42dd71198000p-5, 0x1.c827ae5d6704cp-46},
  {0x1.0e00000000000p+0, -0x1.b42dd71198000p-5, 0x1.c827ae5d6704cp-46},
  {0x1.0c00000000000p+0, -0x1.77458f632c000p-5, -0x1.cfc4634f2a1eep-45},
  {0x1.0a00000000000p+0, -0x1.39e87b9fec000p-5, 0x1.502b7f526feaap-48},
  {0x1.0a00000000000p+0, -0x1.39e87b9fec000p-5, 0x1.502b7f526feaap-48},
  {0x1.0800000000000p+0, -0x1.f829b0e780000p-6, -0x1.980267c7e09e4p-45},
  {0x1.0800000000000p+0, -0x1.f829b0e780000p-6, -0x1.980267c7e09e4p-45},
  {0x1.0600000000000p+0, -0x1.7b91b07d58000p-6, -0x1.88d5493faa639p-45},
  {0x1.0600000000000p+0, -0x1.7b91b07d58000p-6, -0x1.88d5493faa639p-45},
  {0x1.0400000000000p+0, -0x1.fc0a8b0fc0000p-7, -0x1.f1e7cf6d3a69cp-50},
  {0x1.0400000000000p+0, -0x1.fc0a8b0fc0000p-7, -0x1.f1e7cf6d3a69cp-50},
  {0x1.0200000000000p+0, -0x1.fe02a6b100000p-8, -0x1.9e23f0dda40e4p-46},
  {0x1.0200000000000p+0, -0x1.fe02a6b100000p-8, -0x1.9e23f0dda40e4p-46},
  {0x1.0000000000000p+0, 0x0.0p+0, 0x0.0p+0},
  {0x1.0000000000000p+0, 0x0.0p+0, 0x0.0p+0},
  {0x1.fa00000000000p-1, 0x1.82448a3890000p-7, -0x1.75577da74f640p-45},
  {0x1.f600000000000p-1, 0x1.432a925980000p-6, 0x1.98139928637fep-47},
  {0x1.f200000000000p-1, 0x1.c63d2ec148000p-6, 0x1.578c63f9eb2f3p-45},
  {0x1.ee00000000000p-1, 0x1.252f32f8d0000p-5, 0x1.83e9ae021b67bp-45},
  {0x1.ea00000000000p-1, 0x1.67c94f2d4c000p-5, -0x1.29efbec19afa2p-47},
  {0x1.e800000000000p-1, 0x1.894aa149fc000p-5, -0x1.97995d05a267dp-46},
  {0x1.e400000000000p-1, 0x1.ccb73cdddc000p-5, -0x1.a68f247d82807p-46},
  {0x1.e000000000000p-1, 0x1.08598b59e4000p-4, -0x1.7e5dd7009902cp-46},
  {0x1.dc00000000000p-1, 0x1.2aa04a4472000p-4, -0x1.0b6e8ae9c697dp-45},
  {0x1.da00000000000p-1, 0x1.3bdf5a7d1e000p-4, 0x1.cc85ea5db4ed7p-45},
  {0x1.d600000000000p-1, 0x1.5e95a4d97a000p-4, -0x1.c69063c5d1d1ep-45},
  {0x1.d200000000000p-1, 0x1.8197e2f40e000p-4, 0x1.f80dcf96ffdf7p-47},
  {0x1.d000000000000p-1, 0x1.9335e5d594000p-4, 0x1.3115c3abd47dap-45},
  {0x1.cc00000000000p-1, 0x1.b6ac88dad6000p-4, -0x1.390802bf768e5p-46},
  {0x1.c800000000000p-1, 0x1.da72763844000p-4, 0x1.a89401fa71733p-46},
  {0x1.c600000000000p-1, 0x1.ec739830a2000p-4, -0x1.dc068afe645e0p-45},
  {0x1.c200000000000p-1, 0x1.08598b59e4000p-3, -0x1.7e5dd7009902cp-45},
  {0x1.c000000000000p-1, 0x1.1178e8227e000p-3, 0x1.1ef78ce2d07f2p-45},
  {0x1.bc00000000000p-1, 0x1.23d712a49c000p-3, 0x1.00d238fd3df5cp-46},
  {0x1.ba00000000000p-1, 0x1.2d1610c868000p-3, 0x1.39d6ccb81b4a1p-47},
  {0x1.b600000000000p-1, 0x1.3fb45a5993000p-3, -0x1.cd1d87e6a354dp-45},
  {0x1.b400000000000p-1, 0x1.4913d8333b000p-3, 0x1.5837954fdb678p-45},
  {0x1.b000000000000p-1, 0x1.5bf406b544000p-3, -0x1.27023eb68981cp-46},
  {0x1.ae00000000000p-1, 0x1.6574ebe8c1000p-3, 0x1.9cf8b2c3c2e78p-46},
  {0x1.aa00000000000p-1, 0x1.7898d85445000p-3, -0x1.c661070914305p-46},
  {0x1.a800000000000p-1, 0x1.823c16551a000p-3, 0x1.e0ddb9a631e83p-46},
  {0x1.a600000000000p-1, 0x1.8beafeb390000p-3, -0x1.73d54aae92cd1p-47},
  {0x1.a200000000000p-1, 0x1.9f6c407089000p-3, 0x1.9904d6865817ap-45},
  {0x1.a000000000000p-1, 0x1.a93ed3c8ae000p-3, -0x1.8724350562169p-45},
  {0x1.9e00000000000p-1, 0x1.b31d8575bd000p-3, -0x1.c358d4eace1aap-47},
  {0x1.9a00000000000p-1, 0x1.c6ffbc6f01000p-3, -0x1.1ec72c5962bd2p-48},
  {0x1.9800000000000p-1, 0x1.d1037f2656000p-3, -0x1.84a7e75b6f6e4p-47},
  {0x1.9600000000000p-1, 0x1.db13db0d49000p-3, -0x1.aff2af715b035p-45},
  {0x1.9400000000000p-1, 0x1.e530effe71000p-3, 0x1.212276041f430p-51},
  {0x1.9000000000000p-1, 0x1.f991c6cb3b000p-3, 0x1.bcbecca0cdf30p-46},
  {0x1.8e00000000000p-1, 0x1.01eae5626c800p-2, -0x1.6f08c1485e94ap-46},
  {0x1.8c00000000000p-1, 0x1.07138604d5800p-2, 0x1.89cdb16ed4e91p-48},
  {0x1.8a00000000000p-1, 0x1.0c42d67616000p-2, 0x1.7188b163ceae9p-45},
  {0x1.8800000000000p-1, 0x1.1178e8227e800p-2, -0x1.c210e63a5f01cp-45},
  {0x1.8400000000000p-1, 0x1.1bf99635a6800p-2, 0x1.ca6ed5147bdb7p-45},
  {0x1.8200000000000p-1, 0x1.214456d0eb800p-2, 0x1.a87deba46baeap-47},
  {0x1.8000000000000p-1, 0x1.269621134d800p-2, 0x1.c93c1df5bb3b6p-45},
  {0x1.7e00000000000p-1, 0x1.2bef07cdc9000p-2, 0x1.a9cfa4a5004f4p-45},
  {0x1.7c00000000000p-1, 0x1.314f1e1d36000p-2, -0x1.8e27ad3213cb8p-45},
  {0x1.7a00000000000p-1, 0x1.36b6776be1000p-2, 0x1.16ecdb0f177c8p-46},
  {0x1.7800000000000p-1, 0x1.3c25277333000p-2, 0x1.83b54b606bd5cp-46},
  {0x1.7600000000000p-1, 0x1.419b423d5e800p-2, 0x1.8e436ec90e09dp-47},
  {0x1.7400000000000p-1, 0x1.4718dc271c800p-2, -0x1.f27ce0967d675p-45},
  {0x1.7200000000000p-1, 0x1.4c9e09e173000p-2, -0x1.e20891b0ad8a4p-45},
  {0x1.7000000000000p-1, 0x1.522ae0738a000p-2, 0x1.ebe708164c759p-45},
  {0x1.6e00000000000p-1, 0x1.57bf753c8d000p-2, 0x1.fadedee5d40efp-46},
  {0x1.6c00000000000p-1, 0x1.5d5bddf596000p-2, -0x1.a0b2a08a465dcp-47}};

// 2^(j/128), rounded, and the rest.
struct ExpEntry {
  double high;
  double low;
};

constexpr ExpEntry exp2Table[tableSize] = {{0x1.0000000000000p+0, 0x0.0p+0},
                                           {0x1.0163da9fb3335p+0, 0x1.b61299ab8cdb7p-54},
                                           {0x1.02c9a3e778061p+0, -0x1.19083535b085dp-56},
                                           {0x1.04315e86e7f85p+0, -0x1.0a31c1977c96ep-54},
                                           {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
                                           {0x1.0706b29ddf6dep+0, -0x1.c91dfe2b13c27p-55},
                                           {0x1.0874518759bc8p+0, 0x1.186be4bb284ffp-57},
                                           {0x1.09e3ecac6f383p+0, 0x1.1487818316136p-54},
                                           {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
                                           {0x1.0cc922b7247f7p+0, 0x1.01edc16e24f71p-54},
                                           {0x1.0e3ec32d3d1a2p+0, 0x1.03a1727c57b53p-59},
                                           {0x1.0fb66affed31bp+0, -0x1.b9bedc44ebd7bp-57},
                                           {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
                                           {0x1.12abdc06c31ccp+0, -0x1.1b514b36ca5c7p-58},
                                           {0x1.1429aaea92de0p+0, -0x1.32fbf9af1369ep-54},
                                           {0x1.15a98c8a58e51p+0, 0x1.2406ab9eeab0ap-55},
                                           {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
                                           {0x1.18af9388c8deap+0, -0x1.11023d1970f6cp-54},
                                           {0x1.1a35beb6fcb75p+0, 0x1.e5b4c7b4968e4p-55},
                                           {0x1.1bbe084045cd4p+0, -0x1.95386352ef607p-54},
                                           {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
                                           {0x1.1ed5022fcd91dp+0, -0x1.1df98027bb78cp-54},
                                           {0x1.2063b88628cd6p+0, 0x1.dc775814a8495p-55},
                                           {0x1.21f49917ddc96p+0, 0x1.2a97e9494a5eep-55},
                                           {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
                                           {0x1.251ce4fb2a63fp+0, 0x1.ac155bef4f4a4p-55},
                                           {0x1.26b4565e27cddp+0, 0x1.2bd339940e9d9p-55},
                                           {0x1.284dfe1f56381p+0, -0x1.a4c3a8c3f0d7ep-54},
                                           {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
                                           {0x1.2b87fd0dad990p+0, -0x1.10adcd6381aa4p-59},
                                           {0x1.2d285a6e4030bp+0, 0x1.0024754db41d5p-54},
                                           {0x1.2ecafa93e2f56p+0, 0x1.1ca0f45d52383p-56},
                                           {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
                                           {0x1.32170fc4cd831p+0, 0x1.a9ce78e18047cp-55},
                                           {0x1.33c08b26416ffp+0, 0x1.32721843659a6p-54},
                                           {0x1.356c55f929ff1p+0, -0x1.b5cee5c4e4628p-55},
                                           {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
                                           {0x1.38cae6d05d866p+0, -0x1.e958d3c9904bdp-54},
                                           {0x1.3a7db34e59ff7p+0, -0x1.5e436d661f5e3p-56},
                                           {0x1.3c32dc313a8e5p+0, -0x1.efff8375d29c3p-54},
                                           {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
                                           {0x1.3fa4504ac801cp+0, -0x1.7d023f956f9f3p-54},
                                           {0x1.4160a21f72e2ap+0, -0x1.ef3691c309278p-58},
                                           {0x1.431f5d950a897p+0, -0x1.1c7dde35f7999p-55},
                                           {0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59},
                                           {0x1.46a41ed1d0057p+0, 0x1.c944bd1648a76p-54},
                                           {0x1.486a2b5c13cd0p+0, 0x1.3c1a3b69062f0p-56},
                                           {0x1.4a32af0d7d3dep+0, 0x1.9cb62f3d1be56p-54},
                                           {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
                                           {0x1.4dcb299fddd0dp+0, 0x1.8ecdbbc6a7833p-54},
                                           {0x1.4f9b2769d2ca7p+0, -0x1.4b309d25957e3p-54},
                                           {0x1.516daa2cf6642p+0, -0x1.f768569bd93efp-55},
                                           {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
                                           {0x1.551a4ca5d920fp+0, -0x1.d689cefede59bp-55},
                                           {0x1.56f4736b527dap+0, 0x1.9bb2c011d93adp-54},
                                           {0x1.58d12d497c7fdp+0, 0x1.295e15b9a1de8p-55},
                                           {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
                                           {0x1.5c9268a5946b7p+0, 0x1.c4b1b816986a2p-60},
                                           {0x1.5e76f15ad2148p+0, 0x1.ba6f93080e65ep-54},
                                           {0x1.605e1b976dc09p+0, -0x1.3e2429b56de47p-54},
                                           {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
                                           {0x1.6434634ccc320p+0, -0x1.c483c759d8933p-55},
                                           {0x1.6623882552225p+0, -0x1.bb60987591c34p-54},
                                           {0x1.68155d44ca973p+0, 0x1.038ae44f73e65p-57},
                                           {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
                                           {0x1.6c012750bdabfp+0, -0x1.2895667ff0b0dp-56},
                                           {0x1.6dfb23c651a2fp+0, -0x1.bbe3a683c88abp-57},
                                           {0x1.6ff7df9519484p+0, -0x1.83c0f25860ef6p-55},
                                           {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
                                           {0x1.73f9a48a58174p+0, -0x1.0a8d96c65d53cp-54},
                                           {0x1.75feb564267c9p+0, -0x1.0245957316dd3p-54},
                                           {0x1.780694fde5d3fp+0, 0x1.866b80a02162dp-54},
                                           {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
                                           {0x1.7c1ed0130c132p+0, 0x1.f124cd1164dd6p-54},
                                           {0x1.7e2f336cf4e62p+0, 0x1.05d02ba15797ep-56},
                                           {0x1.80427543e1a12p+0, -0x1.27c86626d972bp-54},
                                           {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
                                           {0x1.8471a4623c7adp+0, -0x1.8d684a341cdfbp-55},
                                           {0x1.868d99b4492edp+0, -0x1.fc6f89bd4f6bap-54},
                                           {0x1.88ac7d98a6699p+0, 0x1.994c2f37cb53ap-54},
                                           {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
                                           {0x1.8cf3216b5448cp+0, -0x1.0d55e32e9e3aap-56},
                                           {0x1.8f1ae99157736p+0, 0x1.5cc13a2e3976cp-55},
                                           {0x1.9145b0b91ffc6p+0, -0x1.dd6792e582524p-54},
                                           {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
                                           {0x1.95a44cbc8520fp+0, -0x1.64b7c96a5f039p-56},
                                           {0x1.97d829fde4e50p+0, -0x1.d185b7c1b85d1p-54},
                                           {0x1.9a0f170ca07bap+0, -0x1.173bd91cee632p-54},
                                           {0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56},
                                           {0x1.9e86319e32323p+0, 0x1.824ca78e64c6ep-56},
                                           {0x1.a0c667b5de565p+0, -0x1.359495d1cd533p-54},
                                           {0x1.a309bec4a2d33p+0, 0x1.6305c7ddc36abp-54},
                                           {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
                                           {0x1.a799e1330b358p+0, 0x1.bcb7ecac563c7p-54},
                                           {0x1.a9e6b5579fdbfp+0, 0x1.0fac90ef7fd31p-54},
                                           {0x1.ac36bbfd3f37ap+0, -0x1.f9234cae76cd0p-55},
                                           {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
                                           {0x1.b0e07298db666p+0, -0x1.bdef54c80e425p-54},
                                           {0x1.b33a2b84f15fbp+0, -0x1.2805e3084d708p-57},
                                           {0x1.b59728de5593ap+0, -0x1.c71dfbbba6de3p-54},
                                           {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
                                           {0x1.ba5b030a1064ap+0, -0x1.efcd30e54292ep-54},
                                           {0x1.bcc1e904bc1d2p+0, 0x1.23dd07a2d9e84p-55},
                                           {0x1.bf2c25bd71e09p+0, -0x1.efdca3f6b9c73p-54},
                                           {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
                                           {0x1.c40ab5fffd07ap+0, 0x1.b4537e083c60ap-54},
                                           {0x1.c67f12e57d14bp+0, 0x1.2884dff483cadp-54},
                                           {0x1.c8f6d9406e7b5p+0, 0x1.1acbc48805c44p-56},
                                           {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
                                           {0x1.cdf0b555dc3fap+0, -0x1.dd83b53829d72p-55},
                                           {0x1.d072d4a07897cp+0, -0x1.cbc3743797a9cp-54},
                                           {0x1.d2f87080d89f2p+0, -0x1.d487b719d8578p-54},
                                           {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
                                           {0x1.d80e316c98398p+0, -0x1.11ec18beddfe8p-54},
                                           {0x1.da9e603db3285p+0, 0x1.c2300696db532p-54},
                                           {0x1.dd321f301b460p+0, 0x1.2da5778f018c3p-54},
                                           {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
                                           {0x1.e264614f5a129p+0, -0x1.7b627817a1496p-54},
                                           {0x1.e502ee78b3ff6p+0, 0x1.39e8980a9cc8fp-55},
                                           {0x1.e7a51fbc74c83p+0, 0x1.2d522ca0c8de2p-54},
                                           {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
                                           {0x1.ecf482d8e67f1p+0, -0x1.c93f3b411ad8cp-54},
                                           {0x1.efa1bee615a27p+0, 0x1.dc7f486a4b6b0p-54},
                                           {0x1.f252b376bba97p+0, 0x1.3a1a5bf0d8e43p-54},
                                           {0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54},
                                           {0x1.f7bfdad9cbe14p+0, -0x1.dbb12d006350ap-54},
                                           {0x1.fa7c1819e90d8p+0, 0x1.74853f3a5931ep-55},
                                           {0x1.fd3c22b8f71f1p+0, 0x1.2eb74966579e7p-57}};

// log 2 with a high part on a grid of 2^-42: k log2High is exact for
// |k| < 2^11.
constexpr double ln2High = 0x1.62e42fefa3800p-1, ln2Low = 0x1.ef35793c76730p-45;

// hi + lo = log x for a positive normal or subnormal x, |lo| at most half an
// ulp of hi, with an error of about 2^-68 in absolute terms.
inline double logParts(double x, double &lo)
{
  uint64_t ix = bitsOf(x);
  int exponentBias = 0;
  if (ix < (uint64_t(1) << 52)) { // subnormal: scale into the normal range
    ix = bitsOf(x * 0x1p52);
    exponentBias = -52;
  }

  // x = 2^k z with z in [0x1.6ap-1, 0x1.6ap0), i the slice of z.
  constexpr uint64_t offset = 0x3fe6a00000000000;
  const uint64_t shifted = ix - offset;
  const int i = int((shifted >> (52 - tableBits)) % tableSize);
  const int64_t k = int64_t(shifted) >> 52; // arithmetic shift: negative below the offset
  const uint64_t iz = ix - (uint64_t(k) << 52);
  const double kd = double(k + exponentBias);
  const LogEntry &e = logTable[i];

  // r = z / c - 1, exact, from a 21-bit upper part of z (whose product with
  // the 8-bit 1/c is exact) and the rest; rHigh has at most 23 bits, so its
  // square is exact too.
  const double z = fromBits(iz);
  const double zHigh = fromBits((iz + (uint64_t(1) << 31)) & ~((uint64_t(1) << 32) - 1));
  const double zLow = z - zHigh;
  const double rHigh = zHigh * e.invC - 1.0;
  const double rLow = zLow * e.invC;
  const double r = rHigh + rLow;

  // k log 2 + log c + r - r^2/2 as an exact sum of a high part and small
  // terms; the rest of log1p(r) is r^3 (1/3 - r/4 + ... - r^7/10), whose
  // next term is below 2^-80.
  const double t1 = kd * ln2High + e.logCHigh; // exact: both on a grid of 2^-43
  const double t2 = t1 + r;
  const double t2Error = (t1 - t2) + r; // t1 is 0 or larger than r
  const double halfSquareHigh = -0.5 * rHigh * rHigh;
  const double halfSquareLow = -0.5 * rLow * (r + rHigh); // the rest of -r^2/2
  const double hi = t2 + halfSquareHigh;
  const double hiError = (t2 - hi) + halfSquareHigh; // |t2| > r^2/2

  constexpr double c3 = 0x1.5555555555555p-2, c4 = -0x1.0000000000000p-2, c5 = 0x1.999999999999ap-3,
                   c6 = -0x1.5555555555555p-3, c7 = 0x1.2492492492492p-3,
                   c8 = -0x1.0000000000000p-3, c9 = 0x1.c71c71c71c71cp-4,
                   c10 = -0x1.999999999999ap-4;
  const double r2 = r * r, r4 = r2 * r2;
  const double series =
    r2 * r * ((c3 + r * c4) + r2 * (c5 + r * c6) + r4 * ((c7 + r * c8) + r2 * (c9 + r * c10)));

  const double small = (kd * ln2Low + e.logCLow) + t2Error + halfSquareLow + hiError + series;
  const double sum = hi + small;
  lo = (hi - sum) + small;
  return sum;
}

// e^(hi + lo) for |hi| <= 746 and |lo| <= 2^-24 |hi|: within half an ulp
// and about 2^-8 ulp more.
inline double expParts(double hi, double lo)
{
  constexpr double toSteps = 0x1.71547652b82fep+7;                                   // 128 / log 2
  constexpr double stepHigh = 0x1.62e42fefa0000p-8, stepLow = 0x1.cf79abc9e3b3ap-47; // log 2 / 128
  constexpr double roundingShift = 0x1.8p52; // adding it rounds to an integer

  // hi + lo = n log 2 / 128 + r, |r| <= log 2 / 256 (a little more from lo).
  const double shifted = hi * toSteps + roundingShift;
  const int64_t n = int64_t(bitsOf(shifted)) - int64_t(bitsOf(roundingShift));
  const double nd = shifted - roundingShift;
  const double r = ((hi - nd * stepHigh) + lo) - nd * stepLow; // nd * stepHigh is exact

  // e^r - 1, the Taylor series to r^6, whose next term is below 2^-72.
  constexpr double e3 = 0x1.5555555555555p-3, e4 = 0x1.5555555555555p-5, e5 = 0x1.1111111111111p-7,
                   e6 = 0x1.6c16c16c16c17p-10;
  const double r2 = r * r;
  const double q = r + r2 * ((0.5 + r * e3) + r2 * ((e4 + r * e5) + r2 * e6));

  const ExpEntry &t = exp2Table[n & (tableSize - 1)];
  const double m = t.high + (t.high * q + t.low); // 2^(j/128) e^r, in [0.99, 2.01]
  const int64_t k = (n - (n & (tableSize - 1))) / tableSize;

  // m 2^k, rounded once: 2^k split where it would leave the normal range.
  auto powerOfTwo = [](int64_t e) { return fromBits(uint64_t(e + 1023) << 52); };
  if (k > 1023) return (m * powerOfTwo(1023)) * powerOfTwo(k - 1023);
  if (k >= -1022) return m * powerOfTwo(k);
  if (k < -1076) return 0.0;                             // below half the smallest subnormal
  return (m * powerOfTwo(k + 1022)) * powerOfTwo(-1022); // exact, then rounded once
}

} // namespace Detail

// The natural logarithm of x > 0; log 0 is -infinity, log of a negative
// number or NaN is NaN.
inline double log(double x)
{
  if (!(x > 0.0))
    return x == 0.0 ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::quiet_NaN();
  if (x == std::numeric_limits<double>::infinity()) return x;
  double lo;
  return Detail::logParts(x, lo);
}

// x^y for x >= 0 and finite y, as the C library's pow there. A negative or
// NaN x gives NaN, y = 0 gives 1.
inline double pow(double x, double y)
{
  constexpr double infinity = std::numeric_limits<double>::infinity();
  if (y == 0.0 || x == 1.0) return 1.0;
  if (!(x > 0.0 && x < infinity)) {
    if (x == 0.0) return y > 0.0 ? 0.0 : infinity;
    if (x == infinity) return y > 0.0 ? infinity : 0.0;
    return std::numeric_limits<double>::quiet_NaN();
  }

  double logLow;
  const double logHigh = Detail::logParts(x, logLow);

  // y log x = hi + lo: the product of the upper halves is exact, the rest
  // is below 2^-25 of it.
  const double yHigh = Detail::upperHalf(y), yLow = y - yHigh;
  const double logHighHigh = Detail::upperHalf(logHigh), logHighLow = logHigh - logHighHigh;
  const double hi = yHigh * logHighHigh;
  const double lo = yLow * logHighHigh + y * logHighLow + y * logLow;

  if (!(hi < 710.0)) return hi == hi ? infinity : hi; // overflow, or NaN from y
  if (hi < -746.0) return 0.0;
  return Detail::expParts(hi, lo);
}

} // namespace PortablePow
} // namespace SomeDSP
