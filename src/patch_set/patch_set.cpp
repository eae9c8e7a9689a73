/*
 * Keeps three fixed replacements as constant data. Each entry pairs a path of mapping keys with
 * the YAML text of the node to put at that path, and patch_set hands out the single array built at
 * compile time. Every span and view in the array points at namespace-scope constants, so the
 * returned reference and everything in it stay valid for the whole program.
 */
#include "patch_set/patch_set.h"

namespace specsplice {

namespace {

// Each key path names one key per mapping level, starting from the document's root. The first path
// reaches the login path item, and the next two reach the schemas that its fragment refers to by
// $ref.
constexpr std::string_view kLoginPathKeys[] = {"paths", "/api/v1/auth/login"};
constexpr std::string_view kLoginRequestKeys[] = {"components", "schemas", "LoginRequest"};
constexpr std::string_view kLoginResponseKeys[] = {"components", "schemas", "LoginResponse"};

// The leading line break and the trailing spaces carry no content.
constexpr std::string_view kLoginPathItem = R"(
    post:
      description: |
        Operation ID: generateRefreshToken<br>
        Login to get refresh token.
      operationId: generate_refresh_token
      requestBody:
        content:
          application/json:
            schema:
              $ref: '#/components/schemas/LoginRequest'
        required: false
      responses:
        '200':
          content:
            application/json:
              schema:
                $ref: '#/components/schemas/LoginResponse'
          description: OK
      security: [ ]
      summary: Refresh JWT access token with refresh token
      tags:
        - token
        - required
    )";

constexpr std::string_view kLoginRequestSchema = R"(
      properties:
        username:
          description: The username of the adaptor
          example: admin
          title: username
          type: string
        password:
          description: The password of the adaptor
          example: tulips
          title: password
          type: string
      required:
        - username
      title: login request
      type: object
    )";

constexpr std::string_view kLoginResponseSchema = R"(
      properties:
        refresh_token:
          description: The refresh token of the adaptor
          title: refresh_token
          type: string
      required:
        - refresh_token
      title: login response
      type: object
    )";

// Entries are applied in array order, so the path item comes before the two schemas it references.
constexpr PatchSet kPatchSet = {{
    {kLoginPathKeys, kLoginPathItem},
    {kLoginRequestKeys, kLoginRequestSchema},
    {kLoginResponseKeys, kLoginResponseSchema},
}};

}  // namespace

// Returns static storage, so callers may keep the entries' spans and views without copying them.
const PatchSet& patch_set() { return kPatchSet; }

}  // namespace specsplice
