#include "corpus/token.h"
