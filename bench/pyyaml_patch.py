#!/usr/bin/env python3
"""The same patch with PyYAML's C loader and dumper, for comparison.

Usage: pyyaml_patch.py INPUT (writes ./patched-vela-openapi.yaml)
"""
import sys

import yaml

LOGIN = yaml.load("""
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
  tags: [token, required]
""", Loader=yaml.CSafeLoader)
REQUEST = {"properties": {"username": {"description": "The username of the adaptor",
                                       "example": "admin", "title": "username", "type": "string"},
                          "password": {"description": "The password of the adaptor",
                                       "example": "tulips", "title": "password", "type": "string"}},
           "required": ["username"], "title": "login request", "type": "object"}
RESPONSE = {"properties": {"refresh_token": {"description": "The refresh token of the adaptor",
                                             "title": "refresh_token", "type": "string"}},
            "required": ["refresh_token"], "title": "login response", "type": "object"}

with open(sys.argv[1], "rb") as source:
    document = yaml.load(source, Loader=yaml.CSafeLoader) or {}
document.setdefault("paths", {})["/api/v1/auth/login"] = LOGIN
schemas = document.setdefault("components", {}).setdefault("schemas", {})
schemas["LoginRequest"] = REQUEST
schemas["LoginResponse"] = RESPONSE
with open("patched-vela-openapi.yaml", "w", encoding="utf-8") as out:
    yaml.dump(document, out, Dumper=yaml.CSafeDumper, sort_keys=False, allow_unicode=True,
              width=-1)
