/*
 * Appends each edit call a controller makes to one list and each restart request to another, in
 * call order. The callbacks share one helper, so the controller gets kResultOk or kOutOfMemory as
 * its answer, and nothing is acted on here.
 */
#include "componenthandler.hpp"

namespace Kelmora::Host {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Recording may allocate (controllers call these on the control thread only);
// an allocation failure must not unwind into the plug-in.
template<typename Container, typename Item> tresult record(Container &container, Item item)
{
  try {
    container.push_back(item);
    return kResultOk;
  } catch (...) {
    return kOutOfMemory;
  }
}

} // namespace

tresult PLUGIN_API ComponentHandler::beginEdit(ParamID id)
{
  // Begin and end carry no value; the fixed 0.0 lets two such edits of one parameter compare
  // equal.
  return record(edits_, Edit{Kind::begin, id, 0.0});
}

tresult PLUGIN_API ComponentHandler::performEdit(ParamID id, ParamValue value)
{
  return record(edits_, Edit{Kind::perform, id, value});
}

tresult PLUGIN_API ComponentHandler::endEdit(ParamID id)
{
  return record(edits_, Edit{Kind::end, id, 0.0});
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags)
{
  return record(restarts_, flags);
}

tresult PLUGIN_API ComponentHandler::queryInterface(const TUID iid, void **obj)
{
  // The pointer handed out is not counted, as addRef and release do nothing, so the handler must
  // outlive the controller's use of it.
  if (FUnknownPrivate::iidEqual(iid, IComponentHandler::iid) ||
      FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
    *obj = static_cast<IComponentHandler *>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

} // namespace Kelmora::Host
