#pragma once
// Fluent localisation: the resource parser, bundles of one language with their formatting,
// language identifiers with negotiation, and localizations (bundle chains).

#include "engine/fluent/ast.hpp"
#include "engine/fluent/bundle.hpp"
#include "engine/fluent/bundle_description.hpp"
#include "engine/fluent/language.hpp"
#include "engine/fluent/localization.hpp"
#include "engine/fluent/number.hpp"
#include "engine/fluent/parser.hpp"
