// The stolen voices' tails. Both ways of rendering them follow one
// algorithm: a stolen voice's next moments play on, faded out, into the
// transition buffer in the order of the steals; its front end runs at the
// steal (its noise drawn before the new note's, its combs left where the new
// note rings on from); a tail is dropped from the frame its output runs away
// in; and what it hands on that ran away renews the voice (handOver). One
// voice at a time (writeTail) the strings and outputs run at the steal too;
// side by side on the vector path (startTails, renderTails) they run segment
// by segment as the tail plays, so that a block's work does not grow with
// its steals.
#include "engine.hpp"
#include "guard.hpp"

namespace DSPCORE_NAMESPACE {

// Whether a playing tail reads the voice's ring in place: its new note then
// keeps that ring where it is long enough.
bool Engine::ringReadByTails(unsigned voice) const
{
  const StringNetwork &strings = groups[voice / nLane].strings;
  for (const auto &t : tailGroups)
    for (unsigned l = 0; l < nLane; ++l)
      if (t.live[l] && t.strings.readsRingOf(l, strings, laneOf(voice))) return true;
  return false;
}

void Engine::silenceTransition()
{
  for (uint32_t i = 0; i < 2 * transition.length; ++i) transition.frames[i] = 0.0f;
  transition.active = false;
  endTails();
}

// Whether a stolen voice (the index-th of its note-on) gets its tail: on the
// vector path while a tail lane is free, which it then takes (noted in
// stolenTail), the voice's own lane of a tail group if one is free; one
// voice at a time within the per-block limit.
bool Engine::startsTail(unsigned voice, uint32_t index)
{
  if (mode != EngineMode::vector) return tailsThisBlock < maxTailsPerBlock;
  if (transition.length == 0) return false;
  const unsigned own = laneOf(voice);
  for (unsigned pass = 0; pass < 2; ++pass)
    for (unsigned g = 0; g < nTailGroup; ++g)
      for (unsigned l = 0; l < nLane; ++l) {
        if (tailGroups[g].busy[l] || (pass == 0 && l != own)) continue;
        tailGroups[g].live[l] = tailGroups[g].busy[l] = -1;
        stolenTail[index] = TailRef{uint8_t(g), uint8_t(l)};
        return true;
      }
  return false;
}

void Engine::endTails()
{
  for (auto &t : tailGroups)
    for (unsigned l = 0; l < nLane; ++l) t.live[l] = t.busy[l] = 0;
  tailCount = 0;
}

// The next moments of the stolen voices, faded out, into the transition
// buffer, each voice's tail added after the previous one's.
void Engine::writeTails(uint32_t count)
{
  if (count == 0 || transition.length == 0) return;
  transition.active = true;
  transition.endIndex = transition.readIndex;
  if (mode == EngineMode::vector) {
    startTails(count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) writeTail(stolen[i]);
}

void Engine::writeTail(unsigned voice)
{
  uint32_t slot = transition.readIndex;
  VoiceGroup &g = groupOf(voice);
  const LaneOps ops{laneOf(voice)};
  const SharedFrame shared = currentShared();
  bool ranAway = false, frontRanAway = false;
  for (uint32_t k = 0; k < transition.length; ++k) {
    // Once the voice's own fade is over it is silent, not phase-inverted.
    if (voiceState(voice) == voiceFree) break;
    const float noise = drawNoise(g, ops.lane);
    const auto front = frontStep(g, ops, noise, shared, sampleRate, excitationOf(g, ops));
    frontRanAway |= stateRunaway(front.stringInput);
    const float mix = g.strings.step(ops, front.stringInput, front.lowpassCoefficient, shared);
    Frame f;
    outputStep(g, ops, mix, front, f.left, f.right);
    // A tail that runs away is dropped from that frame on (it draws noise
    // until its end, as side by side).
    ranAway |= runaway(f.left) || runaway(f.right);
    if (ranAway) continue;
    transition.addFaded(slot, k, f.left, f.right);
    slot = transition.next(slot);
  }
  handOver(voice, frontRanAway);
}

// What a stolen voice hands on to its new note running away by the end of
// its tail (its front end's output, or the state it leaves) renews it before
// that note starts; the tail itself plays until its output runs away.
void Engine::handOver(unsigned voice, bool frontRanAway)
{
  if (frontRanAway || carriesRunaway(groupOf(voice), laneOf(voice))) silenceVoice(voice);
}

// The same tails on the vector path: the stolen voices' front ends over the
// whole tails now, all stolen lanes of a group in one vector; their strings
// and output stages as they play (renderTails), each in the tail lane it
// took.
void Engine::startTails(uint32_t count)
{
  const SharedFrame shared = currentShared();
  tailFrontEnds(count, shared);

  // The tails moved the stolen voices' comb positions on alone; bring them
  // back to their group's now, all lanes in one pass, rather than lane by
  // lane at each trigger. A group whose every sounding voice was stolen
  // takes their position instead.
  VecI moved[nGroup] = {};
  for (uint32_t i = 0; i < count; ++i) moved[stolen[i] / nLane][laneOf(stolen[i])] = -1;
  for (unsigned gi = 0; gi < nGroup; ++gi) {
    CombBank &combs = groups[gi].combs;
    const VecOps all{VecOps::splatInt(-1)};
    const VecI others = (all.load(groups[gi].state) != voiceFree) & ~moved[gi];
    if (anyLane(moved[gi]) && !anyLane(others) && combs.sharePosition(moved[gi]))
      combs.leadPosition(firstLane(moved[gi]));
    else
      combs.rejoinCommonPosition(moved[gi]);
  }

  frontEndsToTailGroups(count);
  VecI frontRanAway[nGroup] = {};
  for (unsigned gi = 0; gi < nGroup; ++gi)
    for (uint32_t k = 0; k < tails[gi].frames; ++k)
      frontRanAway[gi] |= tails[gi].active[k] & stateRunaway(tails[gi].front[k].stringInput);
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned v = stolen[i], l = laneOf(v);
    const TailRef to = stolenTail[i];
    TailGroup &t = tailGroups[to.group];
    t.strings.takeOver(to.lane, groupOf(v).strings, l, shared);
    t.takeOutputOver(to.lane, groupOf(v), l);
    tailOrder[tailCount++] = to;
    handOver(v, frontRanAway[v / nLane][l] != 0);
  }
}

// Each tail's front end into its tail lane, frame by frame where the
// transition buffer will play it, and how many frames it sounds: a vector at
// a time for the stolen lanes of a group whose tails keep their lanes in
// the same tail group, lane by lane for the others.
void Engine::frontEndsToTailGroups(uint32_t count)
{
  VecI lanes[nGroup][nTailGroup] = {};
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned v = stolen[i], l = laneOf(v);
    const TailRef to = stolenTail[i];
    if (to.lane == l) {
      lanes[v / nLane][to.group][l] = -1;
      continue;
    }
    const TailLanes &from = tails[v / nLane];
    TailGroup &into = tailGroups[to.group];
    uint32_t k = 0;
    for (uint32_t slot = transition.readIndex; k < from.frames && from.active[k][l]; ++k) {
      copyLane(into.front[slot], to.lane, from.front[k], l);
      slot = transition.next(slot);
    }
    into.length[to.lane] = int32_t(k);
  }
  for (unsigned gi = 0; gi < nGroup; ++gi) {
    for (unsigned tg = 0; tg < nTailGroup; ++tg) {
      const VecI m = lanes[gi][tg];
      if (!anyLane(m)) continue;
      const TailLanes &from = tails[gi];
      TailGroup &into = tailGroups[tg];
      VecI sounding{};
      uint32_t slot = transition.readIndex;
      for (uint32_t k = 0; k < from.frames && anyLane(VecI(from.active[k] & m)); ++k) {
        selectLanes(m, into.front[slot], from.front[k]);
        sounding -= from.active[k] & m; // one for each sounding frame (masks are -1)
        slot = transition.next(slot);
      }
      for (unsigned l = 0; l < nLane; ++l)
        if (m[l]) into.length[l] = sounding[l];
    }
  }
}

// The stolen voices' front ends over their tails, all stolen lanes of a
// group in one vector, in three passes: how long each tail sounds, the
// noise in the order the reference engine draws it (voice after voice),
// then the bursts through the combs and gates.
void Engine::tailFrontEnds(uint32_t count, const SharedFrame &shared)
{
  VecI lanes[nGroup] = {};
  for (uint32_t i = 0; i < count; ++i) lanes[stolen[i] / nLane][laneOf(stolen[i])] = -1;
  for (unsigned gi = 0; gi < nGroup; ++gi) tails[gi].frames = 0;
  for (unsigned gi = 0; gi < nGroup; ++gi)
    if (anyLane(lanes[gi])) tailEnvelopes(gi, lanes[gi], shared);
  drawTailNoise(count);
  for (unsigned gi = 0; gi < nGroup; ++gi) {
    if (!anyLane(lanes[gi])) continue;
    // Stolen lanes whose combs have rung out give their strings zeros,
    // which the tails' front ends start as.
    CombBank &combs = groups[gi].combs;
    const VecOps all{VecOps::splatInt(-1)};
    const VecI done = all.load(groups[gi].exciter.done);
    const VecI unknown = lanes[gi] & done & ~all.load(combs.silent);
    if (anyLane(unknown)) combs.markSilent(unknown);
    if (!allLanes(~lanes[gi] | (done & all.load(combs.silent)))) tailExcitations(gi, shared);
  }
}

// The envelopes and fades of a group's stolen lanes, which need no noise and
// tell which frames each tail sounds in; their string inputs start as zeros.
void Engine::tailEnvelopes(unsigned group, VecI lanes, const SharedFrame &shared)
{
  VoiceGroup &g = groups[group];
  TailLanes &tail = tails[group];
  const VecOps all{VecOps::splatInt(-1)};
  uint32_t k = 0;
  for (; k < transition.length; ++k) {
    // Once a voice's own fade is over it is silent, not phase-inverted.
    const VecI active = lanes & (all.load(g.state) != voiceFree);
    if (!anyLane(active)) break;
    const VecOps ops{active};
    FrontResult<VecF, VecI> front;
    envelopeStep(g, ops, shared, sampleRate, front);
    tail.active[k] = active;
    tail.front[k].stringInput = VecF{};
    tail.front[k].lowpassCoefficient = select(active, front.lowpassCoefficient, VecF{});
    tail.front[k].fade.factor = select(active, front.fade.factor, VecF{});
    tail.front[k].fade.fading = active & front.fade.fading;
  }
  tail.frames = k;
}

// Each tail's noise, voice after voice, where its string input will go.
void Engine::drawTailNoise(uint32_t count)
{
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned v = stolen[i], l = laneOf(v);
    TailLanes &tail = tails[v / nLane];
    const uint32_t drawing = uint32_t(groupOf(v).exciter.framesDrawingNoise(l));
    for (uint32_t k = 0; k < tail.frames && k < drawing && tail.active[k][l]; ++k)
      tail.front[k].stringInput[l] = noise.draw();
  }
}

// The bursts of a group's tails through the combs and the gates, on their
// noise. The vector comb step writes at the group's shared position, which
// every sounding lane is on (a trigger aligns it, tails rejoin it); the
// tails move only their own lanes on.
void Engine::tailExcitations(unsigned group, const SharedFrame &shared)
{
  VoiceGroup &g = groups[group];
  TailLanes &tail = tails[group];
  const int32_t commonWrite = g.combs.commonWrite;
  // Bursts only end, so what the first frame needs holds for all.
  const Excitation excitation = excitationOf(g, VecOps{tail.active[0]});
  for (uint32_t k = 0; k < tail.frames; ++k) {
    const VecI active = tail.active[k];
    const VecF x = excitationStep(g, VecOps{active}, tail.front[k].stringInput, shared, excitation);
    tail.front[k].stringInput = select(active, x, VecF{});
  }
  g.combs.commonWrite = commonWrite;
}

// The tails from tailOrder[from] on over the next `frames` frames: at the
// start of a block every tail playing over the whole block, at a steal the
// tails it started over the rest of the block, so that each runs before the
// voices write the rings it reads, and a block's tail work does not grow
// with the note events that split it. A segment at a time, a tail group at
// a time, then into the transition buffer tail after tail in the order of
// their steals, as if each had been added whole at its steal.
void Engine::renderTails(uint32_t from, uint32_t frames)
{
  uint32_t slot = transition.readIndex; // the transition frame the first frame plays in
  for (uint32_t done = 0; done < frames && tailCount > from; done += segmentCapacity) {
    const uint32_t n = frames - done < segmentCapacity ? frames - done : segmentCapacity;
    renderTailSegment(from, n, slot);
    slot = (slot + n) % transition.length;
  }
}

// A tail that runs away is dropped from that frame on.
void Engine::renderTailSegment(uint32_t from, uint32_t frames, uint32_t firstSlot)
{
  VecI lanes[nTailGroup] = {};
  for (uint32_t i = from; i < tailCount; ++i) lanes[tailOrder[i].group][tailOrder[i].lane] = -1;
  VecF left[nTailGroup][segmentCapacity], right[nTailGroup][segmentCapacity];
  VecI firstFrame[nTailGroup];
  // Lanes whose output ran away in the segment, checked on whole vectors.
  VecI ranAway[nTailGroup] = {};
  for (unsigned g = 0; g < nTailGroup; ++g) {
    if (!anyLane(lanes[g])) continue;
    firstFrame[g] = VecOps{lanes[g]}.load(tailGroups[g].strings.frame);
    renderTailGroup(g, lanes[g], frames, firstSlot, left[g], right[g]);
    for (uint32_t k = 0; k < frames; ++k) ranAway[g] |= runaway(left[g][k]) | runaway(right[g][k]);
  }

  uint32_t kept = from;
  for (uint32_t i = from; i < tailCount; ++i) {
    const TailRef tail = tailOrder[i];
    TailGroup &t = tailGroups[tail.group];
    const unsigned l = tail.lane;
    const uint32_t first = uint32_t(firstFrame[tail.group][l]);
    const uint32_t sounding = uint32_t(t.length[l]);
    uint32_t playing = sounding - first < frames ? sounding - first : frames;
    bool ended = first + frames >= sounding;
    if (ranAway[tail.group][l]) {
      for (uint32_t k = 0; k < playing; ++k)
        if (runaway(left[tail.group][k][l]) || runaway(right[tail.group][k][l])) {
          playing = k;
          ended = true;
          break;
        }
    }
    uint32_t slot = firstSlot;
    for (uint32_t k = 0; k < playing; ++k) {
      transition.addFaded(slot, first + k, left[tail.group][k][l], right[tail.group][k][l]);
      slot = transition.next(slot);
    }
    if (ended)
      t.live[l] = 0;
    else
      tailOrder[kept++] = tail;
  }
  tailCount = kept;
}

// Strings and output stages of a tail group's lanes of `lanes` over the
// next frames of their tails, the first at transition frame `slot`.
void Engine::renderTailGroup(unsigned group, VecI lanes, uint32_t frames, uint32_t slot, VecF *left,
                             VecF *right)
{
  TailGroup &t = tailGroups[group];
  const VecOps all{VecOps::splatInt(-1)};
  const VecI first = all.load(t.strings.frame);
  const VecI sounding = all.load(t.length);
  VecI masks[segmentCapacity];
  FrontResult<VecF, VecI> front[segmentCapacity];
  StringSegment strings;
  for (uint32_t k = 0; k < frames; ++k) {
    masks[k] = lanes & (first + int32_t(k) < sounding);
    front[k] = t.front[slot];
    strings.x[k] = front[k].stringInput;
    strings.lowpassCoefficient[k] = front[k].lowpassCoefficient;
    slot = transition.next(slot);
  }
  strings.frames = frames;
  strings.start = 0;
  strings.shared = nullptr;
  t.strings.runSegment(VecOps{lanes}, strings);
  outputSegment(t.highpass, t.compressor, t.velocityGain, t.pan, masks, strings.sum, front, frames,
                left, right);
}

// What every voice reads in a frame rendered outside the sample loop.
SharedFrame Engine::currentShared() const
{
  return SharedFrame{exciterGain.value, lowpassCutoff.value,
                     approxHighpassCoefficient(highpassCutoff.value / sampleRate),
                     propagation.value};
}

} // namespace DSPCORE_NAMESPACE
