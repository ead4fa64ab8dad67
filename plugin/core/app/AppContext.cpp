/*
 * Builds the shared record on first call; later calls return the same object.
 */
#include "plugin/core/app/AppContext.h"

AppContext& TheAppContext() {
    static AppContext context;
    return context;
}
