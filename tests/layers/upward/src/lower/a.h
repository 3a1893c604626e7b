#pragma once
#include "upper/b.h"
#include "ui/c.h"
