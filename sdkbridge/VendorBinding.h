// The bridge's hold on "interface_layer.dll": loaded on the first login that finds it with
// all eight entry points, then kept for the life of the process.
#pragma once

#include "sdkbridge/PaceKitApi.h"

struct VendorEntries {
    StartBaseExistListFunc StartBaseExistList;
    StopFunc Stop;
    InitInterfaceByMacFunc InitInterfaceByMac;
    FetchUIDAndTicketFunc FetchUIDAndTicket;
    InitAPIVersionFunc InitAPIVersion;
    SetGameIdFunc SetGameId;
    SetRegionIdFunc SetRegionId;
    SetChannelIdFunc SetChannelId;
};

// The entry points, or null while the library is not bound. Every operation goes through
// this, so nothing is ever called through a missing entry point.
const VendorEntries* BoundVendor();

// Binds the library if it is not bound yet: by its plain name through the usual search,
// else from the bridge's own folder. A failed load or a missing entry point leaves
// it unbound (and the library released), so the next call tries again.
const VendorEntries* BindVendor();
