#include "ui/MovieFileCache.h"

void CMovieFileCache::Trim() {}
