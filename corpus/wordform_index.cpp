#include "corpus/wordform_index.h"
