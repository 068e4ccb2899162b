// The whole toolkit.
#pragma once

#include "ccolor.hpp"
#include "ccontrol.hpp"
#include "cdrawcontext.hpp"
#include "cfont.hpp"
#include "cframe.hpp"
#include "cgeometry.hpp"
#include "clinestyle.hpp"
#include "coptionmenu.hpp"
#include "cparamdisplay.hpp"
#include "cpopuplist.hpp"
#include "cview.hpp"
#include "cviewcontainer.hpp"
#include "events.hpp"
#include "platform.hpp"
#include "vstguibase.hpp"
