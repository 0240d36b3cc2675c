#include "corpus/lexicon.h"
