// The owner of the job a printer is busy with, kept between polls: while the printer's answer
// shows its jobs have not moved on, the owner is what it was, and Get-Jobs, which costs a
// scheduler more than anything else the writer asks, is asked again only now and then.
#pragma once

#include "StatusFromIpp.h"

#include <string>

struct ownerCache {
    bool known = false;
    jobsMark mark{};
    std::string jobsUri; // whom the owner was asked of
    std::string owner;
    int pollsSince = 0;
};

// Polls that may go by on an owner already known before Get-Jobs is asked again all the same.
inline constexpr int ownerRefreshPolls = 10;

// The owner known for the jobs of `jobsUri` while `mark` is as it was, counting the poll; null
// where Get-Jobs must be asked.
const std::string* ownerStillKnown(ownerCache* cache, const jobsMark* mark,
                                   const std::string& jobsUri);

void rememberOwner(ownerCache* cache, const jobsMark* mark, const std::string& jobsUri,
                   const std::string& owner);

void forgetOwner(ownerCache* cache);
