#pragma once
// The requests a page makes, for the tests of robot_sim's page: its state, its
// token, its controls.

#include "sim_process.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <regex>

namespace sim_test {

/// GET /state.json, parsed; null when it does not answer with JSON.
inline nlohmann::json pageState(const SimProcess& sim) {
    httplib::Client client(sim.host(), sim.cameraPort());
    client.set_read_timeout(5);
    const auto response = client.Get("/state.json");
    if (!response || response->status != 200) return nullptr;
    return nlohmann::json::parse(response->body, nullptr, false);
}

/// The control token in the page at /; empty when there is none.
inline std::string pageToken(const SimProcess& sim) {
    httplib::Client client(sim.host(), sim.cameraPort());
    client.set_read_timeout(5);
    const auto response = client.Get("/");
    std::smatch match;
    static const std::regex token(R"re(<meta name="control-token" content="([0-9a-f]*)">)re");
    if (!response || !std::regex_search(response->body, match, token)) return "";
    return match[1];
}

/// POST /control {"action": action} with headers; the status, or 0 without an answer.
inline int postControl(const SimProcess& sim, const std::string& action, const httplib::Headers& headers) {
    httplib::Client client(sim.host(), sim.cameraPort());
    client.set_read_timeout(5);
    const auto response = client.Post("/control", headers, nlohmann::json({{"action", action}}).dump(), "application/json");
    return response ? response->status : 0;
}

}  // namespace sim_test
