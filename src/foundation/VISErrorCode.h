#pragma once

// The codes of the agent's error domain (VISError::kAgentDomain), in order; each comment gives
// the number and its meaning. There is no code 1009. Errors of the server client whose code is
// an HTTP status carry that status instead (VISHTTPOrviaStatusHelper).
enum VISErrorCode : long {
  // 403: the Orvia server rejected the session of a request (also the server's HTTP 403 answer).
  VISErrorSessionRejected = 403,
  // 1000: a required value is missing.
  VISErrorMissingValue = 1000,
  // 1001: a value is below zero.
  VISErrorNegativeValue,
  // 1002: a value is outside its legal range or malformed.
  VISErrorInvalidValue,
  // 1003: a parameter is not a number.
  VISErrorNotANumber,
  // 1004: a value is empty.
  VISErrorEmptyValue,
  // 1005: a request, URI or command is malformed, unsupported or was not answered.
  VISErrorBadRequest,
  // 1006: a named item is unknown or was not found.
  VISErrorNotFound,
  // 1007: no port of the requested range could be opened.
  VISErrorNoPort,
  // 1008: a value could not be decoded.
  VISErrorUndecodable,
  // 1010: no application is available for a file or a task.
  VISErrorNoApplication = 1010,
  // 1011: an operation of the platform failed.
  VISErrorPlatformFailure,
  // 1012: the localhost certificate is not available.
  VISErrorNoLocalhostCertificate,
  // 1013: the agent's major version is not the one the server requires.
  VISErrorIncompatibleVersion,
};

static_assert(VISErrorUndecodable == 1008 && VISErrorIncompatibleVersion == 1013);
