#!/usr/bin/env python3
"""Writes a large, valid YAML service profile for bench/profile_speed.sh.

    gen_profile.py MEGABYTES OUT

Thousands of endpoints share defaults through anchors, aliases and merge keys, as a real
profile for many upstream hosts would; the text grows until it reaches MEGABYTES.
"""
import sys

HEADER = """# generated for the profile benchmark
uaa_defaults: &uaa_defaults
  uaa:
    enable: true
    skip_paths: [/health, /metrics, /status]
limits: &limits
  - &slow {rate_limit: {second: 5, minute: 100, hour: 2000}}
  - &fast {rate_limit: {second: 50, minute: 1000, hour: 20000}}
forward: &forward
  distribution_forwarder:
    brellum_db_url: https://db.internal.example.com:9200/index
    brellum_token: 0123456789abcdef
    openstack_url: https://openstack.internal.example.com/v3
service_name: orders
space_name: production
org_name: acme
service_provider_project_id: 0f8fad5b-d9cb-469f-a165-70867728950e
deploy_target: product
deploy_region: eu-west-1
cadf_rules:
  - rule: read
    resource: orders
    value: "GET /v2/orders"
    sample_uri: /v2/orders?limit=10
    user_space_id_field: {header: [X-Space], query: [space]}
    secrets:
      request: {header: [Authorization], form: [password]}
      response: {header: [Set-Cookie], subs: [{src: token, dst: "***"}], json: [$.token]}
endpoints:
"""

ENDPOINT = """  - <<: [*uaa_defaults, *{speed}]
    public_dns: api-{i}.orders.example.com
    target_urls:
      - url: https://backend-{i}.internal.example.com:8443/v1
        path: [/orders, /orders/{i}, /status]
      - url: "https://backup-{i}.internal.example.com/v1#primary"
    cert_map:
      certcrt: "-----BEGIN CERTIFICATE-----\\nMIIBszCCAVmgAwIBAgIU{i:08d}\\n-----END CERTIFICATE-----"
      certkey: '-----BEGIN PRIVATE KEY----- {i:08d} -----END PRIVATE KEY-----'
    request_tranformer:
      header_to_replace:
        - {{name: X-Forwarded-Host, src: api-{i}.orders.example.com, dst: backend-{i}}}
      header_to_add: [X-Trace-Id, X-Request-{i}]
    response_transformer:
      header_to_remove: [Server]
      data_to_replace: [{{src: backend-{i}, dst: api-{i}}}]
    exempt_uri:
      - /health
      - /metrics/{i}
"""

FORWARDED = """  - <<: *forward
    public_dns: forward-{i}.orders.example.com
    target_urls: [{{url: 'https://forward-{i}.internal.example.com'}}]
    rate_limit: {{second: {i}}}
"""


def main():
    megabytes = float(sys.argv[1])
    limit = int(megabytes * 1024 * 1024)
    size = 0
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        out.write(HEADER)
        size += len(HEADER)
        i = 0
        while size < limit:
            i += 1
            text = FORWARDED.format(i=i) if i % 10 == 0 else ENDPOINT.format(i=i, speed="slow" if i % 2 else "fast")
            out.write(text)
            size += len(text.encode("utf-8"))
    print(f"{sys.argv[2]}: {size} bytes, {i} endpoints")


if __name__ == "__main__":
    main()
