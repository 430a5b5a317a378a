// The default destination as lp finds it on the client's side, before the server is asked.
#pragma once

#include <string>
#include <string_view>

// "Office/duplex" names an instance of the queue Office, which has the queue's status.
std::string queueOfDestination(std::string_view destination);

// LPDEST, else PRINTER (but for "lp", which names no queue), else the Default line of the
// user's ~/.cups/lpoptions, else of lpoptions in CUPS_SERVERROOT (/etc/cups); empty where
// none names one, and then the server's own default applies. An instance
// ("Office/duplex") is given as its queue ("Office"), which holds its status.
std::string clientDefaultDestination();
