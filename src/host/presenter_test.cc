#include "host/presenter.h"
