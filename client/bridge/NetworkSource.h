// Where the bridge and the agent read the machine's network record; tests replace it.
#pragma once

#include <functional>

#include "client/NetworkInfo.h"

// Fills the record; false while no probe has succeeded.
using NetworkSource = std::function<bool(QUELLAN_UTIL::NetworkInfo&)>;

// The record of the client's one NetworkHelper. It never probes: its readers run on the UI
// thread, and the workers that probe (start-up, page refresh) make the record ready.
NetworkSource SharedNetworkSource();
