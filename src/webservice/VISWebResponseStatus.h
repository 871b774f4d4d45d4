#pragma once

// The JSON status code of the answer to a POST (`statusCode`); the HTTP status is 200 whatever
// the outcome. Each comment gives the number, the text (statusCodeString) and when.
enum VISWebResponseStatus : int {
  // 0 "Acknowledged": the request was accepted (a suppressed type too).
  VISWebResponseAcknowledged = 0,
  // 1 "Unauthorized": session or domain do not match, the server cannot be asked or rejected the
  // session.
  VISWebResponseUnauthorized,
  // 2 "Malformed Request": the body cannot be read as a request envelope.
  VISWebResponseMalformedRequest,
  // 3 "Unknown Command": an unknown type or source, a payload that cannot be read, a job that
  // cannot be made.
  VISWebResponseUnknownCommand,
  // 4 "Validation Failed": the envelope or the payload failed its own validation.
  VISWebResponseValidationFailed,
};
