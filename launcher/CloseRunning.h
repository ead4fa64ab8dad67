// Asks a running client to quit, then ends the programs of the close list by name.
#pragma once

void CloseRunningPrograms();
