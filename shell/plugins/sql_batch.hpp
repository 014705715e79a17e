#pragma once

// The statements of a `batch` command: [{query, values}, ...], read in full
// before any of them runs.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace tavro::shell::plugins {

struct SqlStatement {
  std::string query;
  nlohmann::json values;  // an array
};

Result<std::vector<SqlStatement>> batch_statements(const nlohmann::json& args);

}  // namespace tavro::shell::plugins
