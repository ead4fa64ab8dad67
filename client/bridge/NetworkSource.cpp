/*
 * Wraps the shared helper's CopyRecord in a lambda that captures nothing.
 */
#include "client/bridge/NetworkSource.h"

#include "client/NetworkHelper.h"

NetworkSource SharedNetworkSource() {
    return [](QUELLAN_UTIL::NetworkInfo& info) { return QUELLAN_UTIL::NetworkHelper::Shared().CopyRecord(info); };
}
