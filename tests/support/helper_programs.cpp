#include "support/helper_programs.h"
