/*
 * Serves the built-in page, its state as JSON and the controls behind its buttons. The run's token
 * is written into index.html as it is served, and a control request has to bring it back in a
 * header. serveControl checks the request first, then the body, and only then touches the state,
 * answering 403, 400 or 409 when a stage fails. Handlers hold state and log by reference, so both
 * must outlive the server; the token is copied into each handler that needs it.
 */
#include "page_routes.hpp"

#include "web_files.hpp"

#include <nlohmann/json.hpp>

namespace sim {
namespace {

using web::noStore;

constexpr int kForbidden = 403;
constexpr int kBadRequest = 400;
constexpr int kConflict = 409;
constexpr const char* kTokenPlaceholder = "__CONTROL_TOKEN__";

void refuse(httplib::Response& response, int status, const std::string& reason) {
    response.status = status;
    response.set_content(reason + "\n", "text/plain");
}

void serveFile(httplib::Response& response, std::string_view name, const char* type, const std::string& token) {
    std::string body(webFile(name));
    if (name == "index.html") {
        const auto placeholder = body.find(kTokenPlaceholder);
        // Only the first placeholder is replaced, so the page must hold the token in a single
        // place.
        if (placeholder != std::string::npos) body.replace(placeholder, std::string_view(kTokenPlaceholder).size(), token);
        web::pagePolicy(response);
    }
    noStore(response);
    response.set_content(body, type);
}

void serveControl(const httplib::Request& request, httplib::Response& response, SimState& state, EventLog& log,
                  const std::string& token) {
    if (const char* refusal = controlRefusal(request, token)) {
        log.write(std::string("control=refused reason=") + refusal);
        return refuse(response, kForbidden, std::string("forbidden: ") + refusal);
    }
    // Without exceptions, malformed JSON yields a discarded value. That is no object, so it ends
    // in the same 400 as an unknown action.
    const auto body = nlohmann::json::parse(request.body, nullptr, /*allow_exceptions=*/false);
    // The order matters: indexing a const object by a missing key is undefined, so contains has to
    // come first.
    const auto action = body.is_object() && body.contains("action") && body["action"].is_string()
                            ? controlFromName(body["action"].get<std::string>())
                            : std::nullopt;
    if (!action) return refuse(response, kBadRequest, "the body must be {\"action\": NAME}, NAME one of reset, "
                                                      "turn-left, turn-right, target-left, target-right");
    std::string fields;
    const bool done = state.control(*action, &fields);
    // Logged whether or not the control was carried out; fields also gives the reason in the 409
    // answer.
    log.write("control=" + std::string(controlName(*action)) + " " + fields);
    if (!done) return refuse(response, kConflict, "not done: " + fields);
    noStore(response);
    // Answers with the state after the control, in the form /state.json uses.
    response.set_content(state.snapshot(log.seconds()), "application/json");
}

}  // namespace

const char* controlRefusal(const httplib::Request& request, const std::string& token) {
    const std::string host = request.get_header_value("Host");
    if (!web::hostIsAddress(host)) return "unknown-host";
    if (request.has_header("Origin") && request.get_header_value("Origin") != "http://" + host) return "cross-origin";
    if (!web::sameToken(request.get_header_value(kControlTokenHeader), token)) return "bad-token";
    return nullptr;
}

void installPageRoutes(httplib::Server& server, SimState& state, EventLog& log, const std::string& token) {
    server.Get("/", [token](const httplib::Request&, httplib::Response& response) {
        serveFile(response, "index.html", "text/html; charset=utf-8", token);
    });
    // httplib reads the path as a regular expression, hence the escaped dot.
    server.Get(R"(/app\.js)", [token](const httplib::Request&, httplib::Response& response) {
        serveFile(response, "app.js", "text/javascript; charset=utf-8", token);
    });
    server.Get(R"(/style\.css)", [token](const httplib::Request&, httplib::Response& response) {
        serveFile(response, "style.css", "text/css; charset=utf-8", token);
    });
    server.Get(R"(/state\.json)", [&state, &log](const httplib::Request&, httplib::Response& response) {
        noStore(response);
        response.set_content(state.snapshot(log.seconds()), "application/json");
    });
    server.Post("/control", [&state, &log, token](const httplib::Request& request, httplib::Response& response) {
        serveControl(request, response, state, log, token);
    });
}

}  // namespace sim
