#!/usr/bin/env python3
"""Writes a deterministic OpenAPI-like YAML document of about the given size.

Usage: generate.py SIZE_IN_MB OUTPUT

Paths with several operations, parameters, responses under quoted codes,
schemas with nested properties, long descriptions as literal and folded
blocks, flow sequences, numbers and booleans, and some non-ASCII text. The
same size always gives the same bytes.
"""
import random
import sys

WORDS = ("adaptor session token refresh account billing invoice record value "
         "list create update delete fetch search filter page limit offset "
         "résumé naïve Zürich 東京 данные").split()


def sentence(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n))


def schema(rng, name, depth, out, indent):
    pad = " " * indent
    out.append(f"{pad}{name}:\n")
    out.append(f"{pad}  type: object\n")
    out.append(f"{pad}  description: {sentence(rng, 8)}\n")
    out.append(f"{pad}  required: [{', '.join(rng.sample(WORDS[:20], 3))}]\n")
    out.append(f"{pad}  properties:\n")
    for i in range(rng.randint(3, 6)):
        prop = f"{rng.choice(WORDS[:20])}_{i}"
        if depth > 0 and rng.random() < 0.3:
            schema(rng, prop, depth - 1, out, indent + 4)
            continue
        kind = rng.choice(["string", "integer", "number", "boolean"])
        out.append(f"{pad}    {prop}:\n")
        out.append(f"{pad}      type: {kind}\n")
        if kind == "integer":
            out.append(f"{pad}      minimum: {rng.randint(-1000, 0)}\n")
            out.append(f"{pad}      maximum: {rng.randint(1, 10**12)}\n")
        elif kind == "number":
            out.append(f"{pad}      example: {rng.uniform(-1e6, 1e6):.6g}\n")
        elif kind == "boolean":
            out.append(f"{pad}      default: {rng.choice(['true', 'false'])}\n")
        else:
            out.append(f"{pad}      example: \"{sentence(rng, 3)}\"\n")
            out.append(f"{pad}      nullable: {rng.choice(['true', 'false'])}\n")


def operation(rng, method, path_index, out):
    out.append(f"    {method}:\n")
    out.append(f"      operationId: {method}_{path_index}\n")
    out.append(f"      summary: {sentence(rng, 6)}\n")
    out.append("      description: |\n")
    for _ in range(rng.randint(2, 5)):
        out.append(f"        {sentence(rng, 12)}\n")
    out.append(f"      tags: [{rng.choice(WORDS[:20])}, {rng.choice(WORDS[:20])}]\n")
    out.append("      parameters:\n")
    for i in range(rng.randint(1, 4)):
        out.append(f"        - name: {rng.choice(WORDS[:20])}{i}\n")
        out.append(f"          in: {rng.choice(['query', 'header', 'path'])}\n")
        out.append(f"          required: {rng.choice(['true', 'false'])}\n")
        out.append(f"          schema: {{type: integer, default: {rng.randint(0, 100)}}}\n")
    out.append("      responses:\n")
    for code in rng.sample(["200", "201", "204", "400", "404", "500"], 3):
        out.append(f"        '{code}':\n")
        out.append("          description: >\n")
        out.append(f"            {sentence(rng, 10)}\n")
        out.append(f"            {sentence(rng, 10)}\n")
        out.append("          content:\n")
        out.append("            application/json:\n")
        out.append("              schema:\n")
        out.append(f"                $ref: '#/components/schemas/Schema{rng.randint(0, 999)}'\n")


def main():
    target = int(float(sys.argv[1]) * 1024 * 1024)
    rng = random.Random(20261216)
    paths = []
    schemas = []
    size = 0
    index = 0
    while size < target:
        part = []
        part.append(f"  /api/v1/{rng.choice(WORDS[:20])}/{index}:\n")
        for method in rng.sample(["get", "post", "put", "delete", "patch"], rng.randint(1, 3)):
            operation(rng, method, index, part)
        text = "".join(part)
        paths.append(text)
        size += len(text.encode())
        schema_part = []
        schema(rng, f"Schema{index}", 2, schema_part, 4)
        text = "".join(schema_part)
        schemas.append(text)
        size += len(text.encode())
        index += 1
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        out.write("openapi: 3.0.3\ninfo:\n  title: Generated API\n  version: '1.0'\n")
        out.write("paths:\n")
        out.writelines(paths)
        out.write("  /api/v1/auth/login:\n    post:\n      summary: old login\n")
        out.write("components:\n  schemas:\n")
        out.writelines(schemas)


if __name__ == "__main__":
    main()
