// Everything an application needs to drive a runner through the bridge.
#pragma once

#include "orvane/bridge/image_data.h"
#include "orvane/bridge/orvane_callback.h"
#include "orvane/bridge/orvane_if_cli.h"
#include "orvane/bridge/run_mode.h"
#include "orvane/system/exceptions.h"
#include "orvane/system/list.h"
#include "orvane/system/string.h"
