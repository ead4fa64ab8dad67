// Where the bridge and the agent read the machine's network record; tests replace it.
#pragma once

#include <functional>

#include "client/NetworkInfo.h"

// Fills the record; false while no probe has succeeded.
using NetworkSource = std::function<bool(QUELLAN_UTIL::NetworkInfo&)>;

// The client's one NetworkHelper (it probes again while no probe has succeeded).
NetworkSource SharedNetworkSource();
