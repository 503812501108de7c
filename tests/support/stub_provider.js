// A stand-in for the providers' endpoints in the real-agent tests: every
// request is logged as one JSON line (method, path, bearer token, model)
// and answered with a server error, so an agent shows that it tried.
// Usage: node stub_provider.js <port> <log file>
const http = require("http");
const fs = require("fs");
const [port, log] = process.argv.slice(2);
http
  .createServer((request, response) => {
    let body = "";
    request.on("data", (chunk) => (body += chunk));
    request.on("end", () => {
      let model = "";
      try {
        model = JSON.parse(body).model || "";
      } catch (e) {}
      const line = {
        method: request.method,
        url: request.url,
        auth: request.headers["authorization"] || "",
        model,
      };
      fs.appendFileSync(log, JSON.stringify(line) + "\n");
      response.writeHead(500, {"content-type": "application/json"});
      response.end(JSON.stringify({error: {message: "stub", type: "server_error"}}));
    });
  })
  .listen(Number(port), "127.0.0.1");
