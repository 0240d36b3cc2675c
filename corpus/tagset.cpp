#include "corpus/tagset.h"
