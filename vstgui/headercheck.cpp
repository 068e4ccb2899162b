#include "vstgui/vstgui.hpp"
#include "vstgui/offscreen.hpp"
#include "vstgui/vstguieditor.hpp"
