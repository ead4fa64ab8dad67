/*
 * Holds the one process-wide record, constructed on the first call.
 */
#include "plugin/web/RequestIdentity.h"

RequestIdentity& TheRequestIdentity() {
    static RequestIdentity identity;
    return identity;
}
