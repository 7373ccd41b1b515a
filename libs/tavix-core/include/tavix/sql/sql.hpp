#pragma once
// All SQL text services of tavix_core::sql.

#include "tavix/sql/classify.hpp"
#include "tavix/sql/confirm.hpp"
#include "tavix/sql/format.hpp"
#include "tavix/sql/lex.hpp"
#include "tavix/sql/limit.hpp"
#include "tavix/sql/params.hpp"
#include "tavix/sql/quote.hpp"
#include "tavix/sql/split.hpp"
