/*
 * Answers a poll from the last remembered owner, so long as its mark and URI still match.
 */
#include "OwnerCache.h"

const std::string* ownerStillKnown(ownerCache* cache, const jobsMark* mark,
                                   const std::string& jobsUri) {
    // With a limit of 10, ten polls reuse the owner; the eleventh returns null.
    if (!cache->known || !mark->known || *mark != cache->mark || jobsUri != cache->jobsUri ||
        cache->pollsSince >= ownerRefreshPolls) {
        return nullptr;
    }
    ++cache->pollsSince;
    return &cache->owner;
}

void rememberOwner(ownerCache* cache, const jobsMark* mark, const std::string& jobsUri,
                   const std::string& owner) {
    *cache = {true, *mark, jobsUri, owner, 0};
}

void forgetOwner(ownerCache* cache) {
    cache->known = false;
}
